// Scripted runs: steps given through the window's own input path, a screenshot after each.
#include <QImage>
#include <filesystem>

#include "Foundation/TemporaryDirectory.h"
#include "Qt/QtScriptRunner.h"
#include "QtTestSupport.h"

namespace qttest {
namespace {

// Lists file names only. The order in which a directory is read is unspecified, so the names are
// sorted; their zero-padded step numbers then put them in the order of the steps. A missing
// directory throws.
std::vector<std::string> pngsIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ScriptParsing, StepsAndWhatIsNotAStep) {
    std::string error;
    auto steps =
        QtParseScript("# a comment\n\ntap row Choose Contact\n  key Escape  \nwait 10\n", &error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 3u);
    EXPECT_EQ((*steps)[0].verb, "tap");
    EXPECT_EQ((*steps)[0].rest, "row Choose Contact");
    EXPECT_EQ((*steps)[0].line, 3);
    // The verb is not among the words, and the spaces around the line are gone. "rest" keeps the
    // argument in one piece, as row titles contain spaces.
    EXPECT_EQ((*steps)[1].words, (std::vector<std::string>{"Escape"}));

    // One unknown verb refuses the whole script, including the valid step before it, so nothing of
    // a faulty script gets run.
    EXPECT_FALSE(QtParseScript("tap back\nfly away\n", &error));
    EXPECT_EQ(error, "line 2: unknown step \"fly\"");
    // The text is a single comment line and would be valid but for its length: one byte over the
    // limit.
    EXPECT_FALSE(QtParseScript(std::string(kMaxScriptBytes + 1, '#'), &error));
}

class ScriptRun : public DemoApp {};

TEST_F(ScriptRun, EachStepGoesThroughTheWindowAndLeavesAScreenshot) {
    // Kept in the build tree, so that the pictures can be looked at after the run.
    struct Dir {
        std::filesystem::path p = keptScreenshotDir() / "script";
        const std::filesystem::path& path() const { return p; }
    } dir;
    // The folder outlives the run, so pictures from an earlier one would otherwise be counted
    // below.
    std::filesystem::remove_all(dir.path());
    std::string error;
    auto steps = QtParseScript(
        "tap switch Include notes\n"
        "tap row Choose Contact\n"
        "tap back\n"
        "tap right\n"
        "key Down\n"
        "scroll 200\n"
        "tap row Row 11\n"
        "open cardlet://add/abc\n"
        "wait workers\n",
        &error);
    ASSERT_TRUE(steps) << error;
    ASSERT_TRUE(QtRunScriptSteps(backend(), *steps, dir.path(), &error)) << error;
    EXPECT_TRUE(screen->notesSwitch->isOn());
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(screen->rightTaps, 1);
    // Two selections, from the two "tap row" steps: tapping the switch changes its value without
    // selecting its row.
    ASSERT_EQ(screen->selected.size(), 2u);
    EXPECT_EQ(screen->selected[0], NSIndexPath::indexPathForRow(0, 0));
    // The long section has 12 rows, numbered 0 to 11, so this is its last one.
    EXPECT_EQ(screen->selected[1], NSIndexPath::indexPathForRow(11, 2)) << "found below the fold";
    EXPECT_EQ(delegate->opened, (std::vector<std::string>{"cardlet://add/abc"}));

    const auto names = pngsIn(dir.path());
    // One picture is taken before the first step and one after each, so nine steps leave ten
    // files.
    ASSERT_EQ(names.size(), steps->size() + 1);
    EXPECT_EQ(names.front(), "000-start.png");
    EXPECT_EQ(names[1], "001-tap-switch-include-notes.png");
    QImage shot;
    // Index 2 is the picture taken after the second step, the tap on "Choose Contact".
    ASSERT_TRUE(shot.load(QString::fromStdString((dir.path() / names[2]).string())));
    EXPECT_EQ(shot.size(), QSize(320, 480) * window().devicePixelRatio());
}

TEST_F(ScriptRun, AStepWhoseTargetIsMissingStopsTheRunAndSaysWhere) {
    TemporaryDirectory dir;
    std::string error;
    struct Case {
        const char* script;
        const char* message;
    };
    // All of these parse; they fail only when run against the demo tree. The cases share that
    // tree, which stays on its root screen throughout, so "tap back" finds no button.
    const Case cases[] = {
        {"tap row Nowhere\n", "line 1: no row \"Nowhere\""},
        {"key Down\ntap back\n", "line 2: the navigation bar shows no back button"},
        {"tap alert OK\n", "line 1: no alert is shown"},
        {"tap switch Tick me\n", "line 1: the row \"Tick me\" has no switch"},
        {"open mailto:x@example.com\n", "line 1: open: not a cardlet: link"},
        {"wait forever\n", "line 1: wait needs"},
    };
    for (const Case& c : cases) {
        auto steps = QtParseScript(c.script, &error);
        ASSERT_TRUE(steps) << error;
        EXPECT_FALSE(QtRunScriptSteps(backend(), *steps, dir.path(), &error)) << c.script;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and a message may go on with details.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.script << " said: " << error;
    }
}

}  // namespace
}  // namespace qttest
