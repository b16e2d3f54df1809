// The one checkpoint file format: a header line of fields, a body, and a
// checksum over both, written whole or not at all; and the format page's
// worked example, rebuilt from the page by the writer and by the search.
#include <gtest/gtest.h>

#include "Files.h"
#include "Programs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "solver/Checkpoint.h"

namespace pz::solver {
namespace {

CheckpointHeader Sample() {
    CheckpointHeader h;
    h.kind = "tables";
    h.version = 2;
    h.Add("n", std::uint64_t{21}).Add("search", "pass1-2-5");
    return h;
}

TEST(Checkpoint, AHeaderLineReadsBackFieldForField) {
    const std::string line = Sample().Line();
    EXPECT_EQ(line, "pz-solve tables 2 n=21 search=pass1-2-5\n");
    const std::optional<CheckpointHeader> back = CheckpointHeader::Parse(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, "tables");
    EXPECT_EQ(back->version, 2);
    EXPECT_EQ(back->Field("search"), "pass1-2-5");
    EXPECT_EQ(back->Field("missing"), "");
}

TEST(Checkpoint, LinesThatAreNotHeadersAreRefused) {
    for (const char* line : {"", "pz-solve tables 2 n=21", "other tables 2\n",
                             "pz-solve tables x\n", "pz-solve tables 2 n21\n",
                             "pz-solve tables 2 =21\n", "pz-solve tables 2 n=21  search=a\n"}) {
        EXPECT_FALSE(CheckpointHeader::Parse(line)) << '"' << line << '"';
    }
    CheckpointHeader spaced = Sample();
    spaced.Add("search", "two words");
    EXPECT_THROW(spaced.Line(), CheckpointError);
    CheckpointHeader long_ = Sample();
    long_.Add("long", std::string(kCheckpointHeaderLimit, 'x'));
    EXPECT_THROW(long_.Line(), CheckpointError);
}

TEST(Checkpoint, AFileIsWholeAfterCommitAndAbsentWithoutIt) {
    test::TempDir dir;
    const std::string path = dir / "n21-pass1.dist";
    const std::int32_t body[5] = {0, 1, -1, 7, 1 << 30};
    {
        CheckpointWriter file(path, Sample());
        file.Write(body, 3 * sizeof(std::int32_t));
        file.Write(body + 3, 2 * sizeof(std::int32_t));
        EXPECT_TRUE(test::Exists(path + kCheckpointPartSuffix));
        EXPECT_FALSE(test::Exists(path));
        file.Commit();
    }
    EXPECT_FALSE(test::Exists(path + kCheckpointPartSuffix));
    std::optional<CheckpointReader> in = CheckpointReader::Open(path);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->header().Field("n"), "21");
    EXPECT_EQ(in->bodyBytes(), sizeof body);
    std::int32_t read[5] = {};
    in->Read(read, sizeof read);
    in->Finish();
    EXPECT_EQ(std::memcmp(read, body, sizeof body), 0);
    {
        CheckpointWriter abandoned(dir / "n21-pass2.dist", Sample());
        abandoned.Write(body, sizeof body);
    }
    EXPECT_EQ(dir.OtherEntries({"n21-pass1.dist"}), std::vector<std::string>{});
    EXPECT_FALSE(CheckpointReader::Open(dir / "n21-pass2.dist"));
}

// Any byte changed, in the header or the body, or a file cut short, is caught.
TEST(Checkpoint, TheChecksumCoversTheHeaderAndTheBody) {
    test::TempDir dir;
    const std::string path = dir / "c";
    const std::string body(1000, 'b');
    CheckpointWriter file(path, Sample());
    file.Write(body.data(), body.size());
    file.Commit();
    const std::string good = test::ReadFile(path);
    const std::size_t header = Sample().Line().size();
    for (const std::size_t at : {std::size_t{20}, header + 3, header + 999, good.size() - 1}) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 1);
        test::WriteFile(path, bad);
        SCOPED_TRACE(at);
        try {
            std::optional<CheckpointReader> in = CheckpointReader::Open(path);
            std::string read(in->bodyBytes(), '\0');
            in->Read(read.data(), read.size());
            in->Finish();
            ADD_FAILURE() << "a changed byte went unseen";
        } catch (const CheckpointError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    test::WriteFile(path, good.substr(0, header + 4));
    EXPECT_THROW(CheckpointReader::Open(path), CheckpointError);
}

// The worked example of docs/checkpoint-format.md as the page gives it: the
// command, the file it names, and the file's pieces (the header line, the
// body, the checksum), each with the byte count the page says it has.
struct PageExample {
    struct Piece {
        std::string bytes;
        std::size_t said = 0;
        std::vector<std::int32_t> values;  // what the page reads the piece as, if it says
    };
    std::vector<std::string> args;  // pz-solve's, "D" for the checkpoint directory
    std::string file;
    std::size_t total = 0;
    std::size_t checksummed = 0;  // "the N bytes before" the checksum
    std::vector<Piece> pieces;
};

// The page's text from "## A worked example" on; fails the test where the
// page no longer has the shape read here.
PageExample ReadPageExample() {
    PageExample example;
    const std::string page = test::ReadFile(PZ_CHECKPOINT_PAGE);
    const std::size_t at = page.find("## A worked example");
    EXPECT_NE(at, std::string::npos) << "the page has no worked example";
    if (at == std::string::npos) return example;
    const std::string text = page.substr(at);
    std::smatch m;
    if (std::regex_search(text, m, std::regex("`pz-solve ([^`]*)`"))) {
        std::istringstream words(m[1].str());
        for (std::string w; words >> w;) example.args.push_back(w);
    }
    if (std::regex_search(text, m, std::regex("`D/([^`]+)`, ([0-9]+) bytes"))) {
        example.file = m[1];
        example.total = std::stoul(m[2]);
    }
    if (std::regex_search(text, m, std::regex("of the ([0-9]+) bytes before")))
        example.checksummed = std::stoul(m[1]);
    const std::size_t open = text.find("```\n");
    const std::size_t close = open == std::string::npos ? open : text.find("\n```", open + 4);
    EXPECT_NE(close, std::string::npos) << "the worked example has no block of bytes";
    if (close == std::string::npos) return example;
    std::istringstream block(text.substr(open + 4, close - open - 4));
    const std::regex line(R"(^(.*?) {2,}([0-9]+) bytes(: ([-0-9 ]+))?$)");
    for (std::string l; std::getline(block, l);) {
        if (!std::regex_match(l, m, line)) {
            ADD_FAILURE() << "not a piece of the file: " << l;
            continue;
        }
        PageExample::Piece piece;
        const std::string shown = m[1];
        if (shown.ends_with("\\n")) {
            piece.bytes = shown.substr(0, shown.size() - 2) + "\n";
        } else {
            std::istringstream hex(shown);
            for (std::string b; hex >> b;)
                piece.bytes += static_cast<char>(std::stoi(b, nullptr, 16));
        }
        piece.said = std::stoul(m[2]);
        std::istringstream values(m[4].str());
        for (std::int32_t v; values >> v;) piece.values.push_back(v);
        example.pieces.push_back(piece);
    }
    return example;
}

// A file against the page's pieces, piece by piece: the header line as text,
// the body and the checksum as the page shows them, in hex.
void ExpectPagePieces(const std::string& file, const PageExample& example) {
    EXPECT_EQ(file.size(), example.total) << "the file's bytes";
    const char* const names[] = {"the header line", "the body", "the checksum"};
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::min(example.pieces.size(), std::size(names)); ++i) {
        const std::string& want = example.pieces[i].bytes;
        const std::string got = file.substr(std::min(at, file.size()), want.size());
        auto shown = [&](const std::string& bytes) {
            if (i == 0) return bytes;
            std::string text;
            char b[4];
            for (const char c : bytes) {
                std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(c));
                text += b;
            }
            return text;
        };
        EXPECT_EQ(shown(got), shown(want)) << names[i];
        at += want.size();
    }
}

// The page's counts add up, its reading of the body is the body's, and the
// real writer, given the page's header line and body, writes the page's file
// to the byte, checksum included.
TEST(CheckpointPage, TheWorkedExampleIsWhatTheWriterWrites) {
    const PageExample example = ReadPageExample();
    ASSERT_EQ(example.pieces.size(), 3U) << "a header line, a body and a checksum";
    const PageExample::Piece& header = example.pieces[0];
    const PageExample::Piece& body = example.pieces[1];
    const PageExample::Piece& checksum = example.pieces[2];
    for (const PageExample::Piece& p : example.pieces)
        EXPECT_EQ(p.bytes.size(), p.said) << "a piece's count is not its bytes': " << p.bytes;
    EXPECT_EQ(checksum.bytes.size(), sizeof(std::uint64_t));
    EXPECT_EQ(example.total, header.bytes.size() + body.bytes.size() + checksum.bytes.size());
    EXPECT_EQ(example.checksummed, header.bytes.size() + body.bytes.size());
    ASSERT_EQ(body.bytes.size(), body.values.size() * sizeof(std::int32_t))
        << "the page reads the body as int32";
    for (std::size_t i = 0; i < body.values.size(); ++i) {
        std::int32_t v = 0;
        std::memcpy(&v, body.bytes.data() + i * sizeof v, sizeof v);
        EXPECT_EQ(v, body.values[i]) << "int32 " << i << " of the body";
    }

    const std::optional<CheckpointHeader> parsed = CheckpointHeader::Parse(header.bytes);
    ASSERT_TRUE(parsed) << "not a header line: " << header.bytes;
    test::TempDir dir;
    const std::string path = dir / example.file;
    CheckpointWriter file(path, *parsed);
    file.Write(body.bytes.data(), body.bytes.size());
    file.Commit();
    ExpectPagePieces(test::ReadFile(path), example);
}

// The page's command writes the page's file: its header's fields, the
// distances and the checksum are the search's own.
TEST(CheckpointPage, TheWorkedExampleIsWhatTheSearchWrites) {
    const PageExample example = ReadPageExample();
    ASSERT_FALSE(example.args.empty()) << "the worked example names no command";
    ASSERT_FALSE(example.file.empty()) << "the worked example names no file";
    ASSERT_EQ(example.pieces.size(), 3U) << "a header line, a body and a checksum";
    test::TempDir dir;
    std::vector<std::string> args = example.args;
    for (std::string& a : args) {
        if (a == "D") a = dir.path();
    }
    const test::ProgramRun run = test::RunProgram(PZ_SOLVE_BIN, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectPagePieces(test::ReadFile(dir / example.file), example);
}

}  // namespace
}  // namespace pz::solver
