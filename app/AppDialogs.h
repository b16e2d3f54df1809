// Everything the app asks of the user outside the main window: messages
// with the application's name as caption, the file dialogs and the printer
// dialogs. The program uses the real ones; tests answer in their place.
#pragma once

#include <QFileDialog>
#include <QString>
#include <functional>

class QPrinter;
class QTreeView;
class QWidget;

namespace pz::app {

class AppDialogs {
public:
    virtual ~AppDialogs() = default;

    // A modal message with one OK button, captioned with the application's name.
    virtual void Report(QWidget* parent, const QString& text) = 0;
    // An existing file of any kind; empty when cancelled.
    virtual QString ChooseFileToOpen(QWidget* parent) = 0;
    // A file to write, `proposed` offered as its name. An existing file is
    // returned only after the user agreed to replace it; empty when cancelled.
    virtual QString ChooseFileToSave(QWidget* parent, const QString& proposed) = 0;
    // The print dialog for `printer`; false when cancelled.
    virtual bool ConfirmPrint(QWidget* parent, QPrinter& printer) = 0;
    // The preview of what `paint` puts on `printer`, until the user closes it.
    virtual void Preview(QWidget* parent, QPrinter& printer,
                         const std::function<void(QPrinter&)>& paint) = 0;
    // The printer and page settings used by the next print and preview.
    virtual void PrintSetup(QWidget* parent, QPrinter& printer) = 0;
};

// Qt's file dialog as the program shows it: Qt's own, in the program's
// language, with sizes and dates in the program's locale, and wide enough
// for its columns.
class FileDialog : public QFileDialog {
public:
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;

    FileDialog(QWidget* parent, const QString& caption, const QString& proposed);
    // The detail view listing the files.
    QTreeView* Details() const;

protected:
    void showEvent(QShowEvent* event) override;
};

// The dialogs of Qt.
class QtAppDialogs : public AppDialogs {
public:
    void Report(QWidget* parent, const QString& text) override;
    QString ChooseFileToOpen(QWidget* parent) override;
    QString ChooseFileToSave(QWidget* parent, const QString& proposed) override;
    bool ConfirmPrint(QWidget* parent, QPrinter& printer) override;
    void Preview(QWidget* parent, QPrinter& printer,
                 const std::function<void(QPrinter&)>& paint) override;
    void PrintSetup(QWidget* parent, QPrinter& printer) override;
};

}  // namespace pz::app
