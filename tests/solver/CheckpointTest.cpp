// The one checkpoint file format: a header line of fields, a body, and a
// checksum over both, written whole or not at all.
#include <gtest/gtest.h>

#include "Files.h"

#include <cstdint>
#include <cstring>
#include <string>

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
    for (const char* line : {"", "pz-solve tables 2 n=21", "other tables 2\n", "pz-solve tables x\n",
                             "pz-solve tables 2 n21\n", "pz-solve tables 2 =21\n",
                             "pz-solve tables 2 n=21  search=a\n"}) {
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

}  // namespace
}  // namespace pz::solver
