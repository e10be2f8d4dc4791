// Cross-checks with an independent implementation of the format, Python's plistlib: what we
// write it reads back equal, what it writes we read equal, and where its size rules agree with
// ours the bytes are the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/PlistTestSupport.h"
#include "Foundation/Subprocess.h"

using namespace plisttest;
namespace fs = std::filesystem;

namespace {

const char* kPython = "/usr/bin/python3";
const char* kBridge = CARDLET_SOURCE_DIR "/tests/Foundation/plistlib_bridge.py";

class PlistlibCrossCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cross-check is the point of these tests: without Python they fail, never skip.
        ASSERT_EQ(access(kPython, X_OK), 0) << kPython << " is missing (scripts/setup installs it)";
        dir_ = fs::temp_directory_path() /
               ("cardlet-plistlib-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::vector<std::string> bridge(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {kPython, kBridge});
        std::string output;
        EXPECT_EQ(testsupport::runProcess(args, input, &output), 0) << "plistlib_bridge.py failed";
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string path(size_t n) const { return (dir_ / (std::to_string(n) + ".bplist")).string(); }

    static Bytes load(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void store(const std::string& name, const Bytes& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static Bytes write(const Value& v) {
        std::string error;
        auto data = NSPropertyListSerialization::dataFromPropertyList(
            v, NSPropertyListFormat::Binary, &error);
        EXPECT_TRUE(data) << error;
        return data ? data->vector() : Bytes{};
    }

    fs::path dir_;
};

// plistlib sizes references by the object count and offsets by where the offset table starts;
// we size them by the largest reference and the largest offset, which is sometimes a byte less.
bool plistlibWouldSizeAlike(const Bytes& ours) {
    auto field = [&](size_t at) {
        uint64_t n = 0;
        for (size_t i = 0; i < 8; ++i)
            n = n << 8 | ours[ours.size() - 32 + at + i];
        return n;
    };
    const unsigned offsetSize = ours[ours.size() - 26], refSize = ours[ours.size() - 25];
    return sizeFor(field(8)) == refSize && sizeFor(field(24)) == offsetSize;
}

}  // namespace

TEST_F(PlistlibCrossCheck, PlistlibReadsWhatWeWrite) {
    const auto cases = samples();
    std::vector<std::string> args = {"read"};
    for (size_t i = 0; i < cases.size(); ++i) {
        store(path(i), write(cases[i].value));
        args.push_back(path(i));
    }
    const auto lines = bridge(args);
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], canonical(cases[i].value)) << cases[i].why;
    }
}

TEST_F(PlistlibCrossCheck, WeReadWhatPlistlibWrites) {
    const auto cases = samples();
    std::string input;
    for (const auto& c : cases)
        input += canonical(c.value) + "\n";
    bridge({"write", dir_.string()}, input);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Bytes theirs = load(path(i));
        std::string error;
        const Value v =
            NSPropertyListSerialization::propertyListFromData(NSData(theirs), {}, &error);
        EXPECT_EQ(canonical(v), canonical(cases[i].value)) << cases[i].why << ": " << error;

        const Bytes ours = write(cases[i].value);
        if (plistlibWouldSizeAlike(ours)) {
            EXPECT_EQ(ours, theirs) << cases[i].why << ": same layout, same sizes, same bytes";
        } else {
            EXPECT_LT(ours.size(), theirs.size()) << cases[i].why << ": ours is the smaller";
        }
    }
}

TEST_F(PlistlibCrossCheck, IntegersBeyond64BitsFromPlistlibAreRefused) {
    // plistlib writes 2^63 .. 2^64-1 as 16-byte integers; they do not fit our 64-bit integers.
    bridge({"write", dir_.string()}, "i:9223372036854775808\na(i:18446744073709551615)\n");
    for (size_t i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_TRUE(
            NSPropertyListSerialization::propertyListFromData(NSData(load(path(i))), {}, &error)
                .isNull());
        EXPECT_NE(error.find("beyond the 64-bit range"), std::string::npos) << error;
    }
}

TEST_F(PlistlibCrossCheck, PlistlibAlsoRefusesTheBrokenTextWeRefuse) {
    // The two readers agree that these are not property lists.
    const Bytes cases[] = {
        assemble({{0x61, 0xD8, 0x00}}, 1),  // a lone surrogate
        assemble({{0x52, 'a', 0xE9}}, 1),   // an ASCII string with a byte above 0x7F
        assemble({{0xA1, 0x05}}, 1),        // a reference past the objects
    };
    std::vector<std::string> args = {"read"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        store(path(i), cases[i]);
        args.push_back(path(i));
        std::string error;
        EXPECT_TRUE(NSPropertyListSerialization::propertyListFromData(NSData(cases[i]), {}, &error)
                        .isNull());
    }
    for (const auto& line : bridge(args))
        EXPECT_EQ(line.rfind("error:", 0), 0u) << line;
}
