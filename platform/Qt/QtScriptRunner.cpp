/*
 * Plays a text script against the running application and writes a numbered screenshot after each
 * step. QtRunScript reads the file and has QtParseScript turn it into steps; QtRunScriptSteps
 * shows the window, waits for it to settle and hands the steps one by one to a Runner. The Runner
 * looks up targets in the shown views, sends mouse, key and wheel events to the window and lets
 * the application settle before the picture is taken. The first failure ends the run, and its
 * message goes back through the error pointer, which must not be null.
 */
#include "Qt/QtScriptRunner.h"

#include <QGuiApplication>
#include <QWheelEvent>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Foundation/NSURL.h"
#include "Qt/QtApplicationBackend.h"
#include "Qt/QtLinkForwarding.h"
#include "Qt/QtSyntheticInput.h"
#include "Qt/QtViewTree.h"
#include "Qt/QtWindow.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace {

// The messages in Runner spell these limits out as text, so a change here needs one there too.
constexpr long kMaxWaitMs = 60000;
constexpr double kMaxWindowSide = 4096;
constexpr int kMaxHoldMs = 300000;

// The carriage return is in the set because std::getline leaves it on lines that end in CR LF.
// Blank input gives an empty string.
std::string trim(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

// Runs of blanks count as one separator, so no word is empty. Titles lose their spacing this way,
// which is why they are taken from the step's rest instead.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The whole word must be a number: "12" and "-3.5" pass, while "12px", "+5" and an empty word give
// nullopt. std::from_chars does not depend on the locale.
std::optional<double> number(const std::string& s) {
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

struct NamedKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// "Tab", "Shift+Tab", "Ctrl+Enter", "Ctrl+W": a key with the modifiers before it.
std::optional<NamedKey> keyNamed(std::string name) {
    // Names are matched exactly, including case.
    static const std::pair<const char*, int> keys[] = {
        {"Escape", Qt::Key_Escape},
        {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},
        {"Enter", Qt::Key_Return},
        {"Return", Qt::Key_Return},
        {"Space", Qt::Key_Space},
        {"Backspace", Qt::Key_Backspace},
        {"Left", Qt::Key_Left},
        {"Tab", Qt::Key_Tab},
        {"W", Qt::Key_W},
        {"Q", Qt::Key_Q},
        {"Comma", Qt::Key_Comma},
    };
    NamedKey named;
    // Peels the modifiers off in any order: "Ctrl+Shift+Tab" leaves "Tab" with both set, which
    // then becomes Backtab. A modifier with nothing after it leaves an empty name and is refused.
    for (;;) {
        if (name.rfind("Ctrl+", 0) == 0) {
            named.modifiers |= Qt::ControlModifier;
            name.erase(0, 5);
        } else if (name.rfind("Shift+", 0) == 0) {
            named.modifiers |= Qt::ShiftModifier;
            name.erase(0, 6);
        } else if (name.rfind("Alt+", 0) == 0) {
            named.modifiers |= Qt::AltModifier;
            name.erase(0, 4);
        } else {
            break;
        }
    }
    for (const auto& [n, k] : keys) {
        if (name == n) {
            named.key = k;
            // Shift+Tab arrives as Backtab, as from a real keyboard.
            if (k == Qt::Key_Tab && (named.modifiers & Qt::ShiftModifier))
                named.key = Qt::Key_Backtab;
            return named;
        }
    }
    return std::nullopt;
}

// Makes a file name from a step: "tap row My Card!" becomes "tap-row-my-card". Other characters
// turn into single hyphens, so nothing from the script can act as a path separator, and steps with
// equal slugs are told apart by the number in front.
std::string slug(const QtScriptStep& step) {
    std::string s = step.verb;
    for (const std::string& w : step.words) {
        if (s.size() > 40)
            break;
        s += '-';
        s += w;
    }
    std::string out;
    // Cutting to 40 bytes before the mapping may split a multi-byte character, but its bytes only
    // become a hyphen.
    for (char c : s.substr(0, 40)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
        else if (c >= 'A' && c <= 'Z')
            out += char(c - 'A' + 'a');
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

// A null target view stands for the screen, whose coordinates Runner::click expects.
CGPoint centreInScreen(const UIView& view, CGRect rectInView) {
    const CGRect r = view.convertRectToView(rectInView, nullptr);
    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
}

bool cellShows(const std::shared_ptr<UITableViewCell>& cell, const std::string& title) {
    if (cell->text() == title)
        return true;
    bool found = false;
    // The walk has no early end, so a match is held with "or" and later views cannot clear it.
    // Texts must match in full.
    QtForEachShownView(cell, [&](const std::shared_ptr<UIView>& v) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(v))
            found = found || label->text() == title;
        // A text field's row is found by the text it holds.
        if (auto field = std::dynamic_pointer_cast<UITextField>(v))
            found = found || field->text() == title;
    });
    return found;
}

// The cell showing the title in the frontmost table, scrolled into view if needed.
std::shared_ptr<UITableViewCell> findRow(const std::string& title) {
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto table = QtFrontmostShownView<UITableView>(window);
    if (!table)
        return nullptr;
    // Tries the visible cells first, so a row already in view is found without scrolling. With
    // equal titles a visible row wins, then the first by section and row.
    for (const auto& cell : table->visibleCells()) {
        if (cellShows(cell, title))
            return cell;
    }
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
        for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
            const NSIndexPath path = NSIndexPath::indexPathForRow(r, s);
            // Each row is scrolled in without animation and laid out before its cell is asked for;
            // a row that still has no cell is passed over. A search that fails leaves the table
            // scrolled to the last row tried, and the step's screenshot shows it there.
            table->scrollRectToVisible(table->rectForRowAtIndexPath(path), false);
            window->layoutIfNeeded();
            auto cell = table->cellForRowAtIndexPath(path);
            if (cell && cellShows(cell, title))
                return cell;
        }
    }
    return nullptr;
}

// Carries out single steps. It keeps references to the backend and its window, which must outlive
// it; the constructor dereferences the window, so QtRunScriptSteps checks for one first.
class Runner {
  public:
    Runner(QtApplicationBackend& backend, std::filesystem::path dir)
        : backend_(backend), window_(*backend.window()), dir_(std::move(dir)) {}

    bool screenshot(int index, const std::string& name, std::string* error) {
        // Sixteen bytes hold any 32-bit index with its hyphen. Step 7 gives "007-", and the
        // padding keeps the files in step order up to 999.
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d-", index);
        return backend_.writeScreenshot(dir_ / (prefix + name + ".png"), error);
    }

    // Performs one step and returns once the application is at rest. On failure it returns false
    // with the script line in the message.
    bool run(const QtScriptStep& step, std::string* error) {
        // The reason may be *error itself, as after tapTarget or hold; the new message is built in
        // full before it is assigned, so the old text is not lost.
        const auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(step.line) + ": " + why;
            return false;
        };
        const auto& w = step.words;
        if (step.verb == "tap") {
            auto point = tapTarget(step, error);
            if (!point)
                return fail(*error);
            click(*point);
        } else if (step.verb == "scroll") {
            auto dy = w.size() == 1 ? number(w[0]) : std::nullopt;
            if (!dy)
                return fail("scroll needs one number");
            const CGRect screen = UIScreen::mainScreen()->bounds();
            // Turns the wheel over the middle of the screen, so the view lying there gets the
            // scroll.
            wheel(CGPointMake(CGRectGetMidX(screen), CGRectGetMidY(screen)), *dy);
        } else if (step.verb == "drag") {
            std::vector<double> v;
            for (const auto& word : w) {
                if (auto n = number(word))
                    v.push_back(*n);
            }
            // Both counts are needed: "10 20 x 40" has four words but only three numbers. The last
            // two numbers are a distance, not an end point.
            if (w.size() != 4 || v.size() != 4)
                return fail("drag needs X Y DX DY");
            drag(CGPointMake(v[0], v[1]), CGPointMake(v[0] + v[2], v[1] + v[3]));
        } else if (step.verb == "key") {
            auto key = w.size() == 1 ? keyNamed(w[0]) : std::nullopt;
            if (!key)
                return fail("unknown key \"" + step.rest + "\"");
            // Left alone is the back key Alt+Left, as it always was in scripts.
            const Qt::KeyboardModifiers modifiers =
                key->key == Qt::Key_Left ? (key->modifiers | Qt::AltModifier) : key->modifiers;
            QtSyntheticKeyClick(window_, static_cast<Qt::Key>(key->key), modifiers);
        } else if (step.verb == "expect") {
            // "expect row TITLE", "expect no row TITLE", "expect text TEXT": a check the
            // script makes of what is shown, so that a test learns what the user would see.
            const bool negated = !w.empty() && w[0] == "no";
            // For "no row Old Card" this drops the "no" and leaves "row Old Card", which is then
            // split at the first space into what and title. Without a space the title is empty.
            const std::string rest =
                negated ? trim(std::string_view(step.rest).substr(2)) : step.rest;
            const size_t space = rest.find(' ');
            const std::string what = rest.substr(0, space);
            const std::string title = space == std::string::npos ? "" : trim(rest.substr(space));
            bool shown = false;
            if (what == "row") {
                // The search may scroll the table, so even a mere check can change what later
                // steps see.
                shown = findRow(title) != nullptr;
            } else if (what == "text") {
                QtForEachShownView(UIApplication::sharedApplication()->keyWindow(),
                                   [&](const std::shared_ptr<UIView>& v) {
                                       auto label = std::dynamic_pointer_cast<UILabel>(v);
                                       shown = shown || (label && label->text() == title);
                                   });
            } else {
                return fail("expect needs \"row TITLE\" or \"text TEXT\" (or \"no\" before)");
            }
            // Fails when the outcome is the opposite of what was asked: found with "no", or not
            // found without it.
            if (shown == negated)
                return fail((negated ? "shown: " : "not shown: ") + what + " \"" + title + "\"");
        } else if (step.verb == "resize") {
            auto width = w.size() == 2 ? number(w[0]) : std::nullopt;
            auto height = w.size() == 2 ? number(w[1]) : std::nullopt;
            if (!width || !height || *width < UIScreen::kMinimumWidth ||
                *height < UIScreen::kMinimumHeight || *width > kMaxWindowSide ||
                *height > kMaxWindowSide)
                return fail("resize needs W H, from 320 480 up to 4096 4096");
            // Fractions are cut off, so 400.7 asks for 400.
            resize(static_cast<int>(*width), static_cast<int>(*height));
        } else if (step.verb == "hold") {
            if (step.rest.empty() || step.rest.size() > 4096)
                return fail("hold needs a file path");
            if (!hold(step.rest, error))
                return fail(*error);
        } else if (step.verb == "type") {
            // The limit counts UTF-8 bytes, so text beyond ASCII reaches it with fewer characters.
            if (step.rest.empty() || step.rest.size() > 256)
                return fail("type needs text, up to 256 bytes");
            // One key click per character, each carrying its text, as a keyboard sends it.
            for (const QChar c : QString::fromStdString(step.rest)) {
                // Qt's codes for letters are those of the capitals, so "a" is sent as Key_A while
                // the text keeps the small letter.
                const auto code = static_cast<Qt::Key>(c.toUpper().unicode());
                QtSyntheticKeyClick(window_, code, Qt::NoModifier, QString(c));
            }
        } else if (step.verb == "open") {
            std::string why;
            auto url = QtCheckCardletLink(step.rest, &why);
            if (!url)
                return fail("open: " + why);
            // Hands the link straight to the application, without an event to the window, and only
            // after the check has accepted it.
            UIApplication::sharedApplication()->deliverURL(std::move(url));
        } else if (step.verb == "wait") {
            if (w.size() == 1 && w[0] == "workers") {
                // settle() below waits for them.
            } else if (auto ms = w.size() == 1 ? number(w[0]) : std::nullopt;
                       ms && *ms >= 0 && *ms <= kMaxWaitMs) {
                QtSyntheticWait(static_cast<int>(*ms));
            } else {
                return fail("wait needs \"workers\" or milliseconds up to 60000");
            }
        }
        // Shared by all verbs: the screenshot and the next step meet a finished state, and work
        // started by an input is waited for here.
        if (!backend_.settle())
            return fail("the application did not come to rest within 30 seconds");
        return true;
    }

  private:
    // Finds the point to click, in screen coordinates. A failure leaves only the reason in error;
    // run adds the line.
    std::optional<CGPoint> tapTarget(const QtScriptStep& step, std::string* error) {
        const auto& w = step.words;
        const auto nothing = [&](const std::string& why) -> std::optional<CGPoint> {
            *error = why;
            return std::nullopt;
        };
        auto app = UIApplication::sharedApplication();
        auto window = app->keyWindow();
        if (w.empty())
            return nothing("tap what?");
        const std::string what = w[0];
        // The rest of the step starts with its first word, so cutting that word's length leaves
        // the title with its inner spaces.
        const std::string rest = trim(std::string_view(step.rest).substr(what.size()));
        // Comes before the alert checks, so a tap by coordinates goes ahead even while an alert is
        // up.
        if (w.size() == 2 && number(w[0]) && number(w[1]))
            return CGPointMake(*number(w[0]), *number(w[1]));
        if (what == "alert") {
            auto alert = app->visibleAlert();
            if (!alert)
                return nothing("no alert is shown");
            const CGRect screen = UIScreen::mainScreen()->bounds();
            // Button frames are worked out from the screen's bounds and need no conversion. The
            // first button with the title is taken.
            for (NSInteger i = 0; i < alert->numberOfButtons(); ++i) {
                if (alert->buttonTitleAtIndex(i) == rest) {
                    const CGRect r = alert->buttonFrameAtIndex(i, screen);
                    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
                }
            }
            return nothing("the alert has no button \"" + rest + "\"");
        }
        // The targets below lie under the alert, where a user could not reach them, so the step
        // fails instead of clicking the alert.
        if (app->visibleAlert())
            return nothing("an alert is shown");
        if (what == "right" || what == "left" || what == "back") {
            auto bar = QtFrontmostShownView<UINavigationBar>(window);
            if (!bar)
                return nothing("no navigation bar is shown");
            auto button = what == "right" ? bar->rightButton() : bar->leftButton();
            // "left" takes whatever button is on the left, whereas "back" insists that it is a
            // back button.
            if (!button || (what == "back" && !button->isBackButton))
                return nothing("the navigation bar shows no " + what + " button");
            return centreInScreen(*bar, button->frame);
        }
        if (what == "row" || what == "switch") {
            auto cell = findRow(rest);
            if (!cell)
                return nothing("no row \"" + rest + "\"");
            if (what == "row")
                return centreInScreen(*cell, cell->bounds());
            std::shared_ptr<UISwitch> control;
            // Keeps the first switch the walk meets in the row.
            QtForEachShownView(cell, [&](const std::shared_ptr<UIView>& v) {
                if (!control)
                    control = std::dynamic_pointer_cast<UISwitch>(v);
            });
            if (!control)
                return nothing("the row \"" + rest + "\" has no switch");
            return centreInScreen(*control, control->bounds());
        }
        if (what == "text") {
            std::shared_ptr<UILabel> found;
            // Of several labels with the same text the last one visited is kept, unlike the switch
            // above.
            QtForEachShownView(window, [&](const std::shared_ptr<UIView>& v) {
                auto label = std::dynamic_pointer_cast<UILabel>(v);
                if (label && label->text() == rest)
                    found = label;
            });
            if (!found)
                return nothing("no text \"" + rest + "\" is shown");
            return centreInScreen(*found, found->bounds());
        }
        return nothing("unknown tap target \"" + step.rest + "\"");
    }

    // The window manager may take its time (or refuse part of it): the step waits until the
    // window has the size, or until the 30 s deadline.
    void resize(int width, int height) {
        // Only asks for the size. The result of the wait is dropped, so a window that ends up with
        // another size does not fail the step.
        window_.resize(width, height);
        (void)QtSyntheticWaitFor(
            [&] { return window_.width() == width && window_.height() == height; }, 30000);
        QCoreApplication::processEvents();
    }

    // Shows the window as it is and lets something outside look at it: writes the file, then
    // keeps the event loop running until that file is gone (at most five minutes).
    bool hold(const std::string& file, std::string* error) {
        // What is outside sees the display, not the model: the window paints at its current
        // size before the file appears.
        window_.update();
        // Asks for a repaint at every poll, so that a paint made for an earlier size does not
        // leave the wait hanging.
        if (!QtSyntheticWaitFor(
                [&] {
                    window_.update();
                    return window_.hasPaintedCurrentSize();
                },
                30000)) {
            *error = "hold: the window did not paint within 30 seconds";
            return false;
        }
        QCoreApplication::processEvents();
        {
            // The scope closes the marker before the wait starts, so whoever watches for it can
            // remove it at once. An existing file of that name is emptied.
            std::ofstream marker(file, std::ios::trunc);
            if (!marker) {
                *error = "hold: cannot write " + file;
                return false;
            }
        }
        // Deleting the file is the signal to go on; events are handled meanwhile, so the window
        // stays alive.
        if (!QtSyntheticWaitFor([&] { return !std::filesystem::exists(file); }, kMaxHoldMs)) {
            *error = "hold: " + file + " was not removed within five minutes";
            return false;
        }
        return true;
    }

    // Rounds to whole window coordinates, as the synthetic mouse calls take a QPoint.
    QPoint windowPoint(CGPoint p) const { return window_.windowPointFromScreen(p).toPoint(); }

    void click(CGPoint p) { QtSyntheticMouseClick(window_, windowPoint(p)); }

    void drag(CGPoint from, CGPoint to) {
        QtSyntheticMousePress(window_, windowPoint(from));
        // The moves in between let the window see a path instead of a jump: from y 400 to 200 it
        // gets 375, 350 and so on. The eighth lands on the end point, so the release adds no
        // distance.
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i) {
            const double t = static_cast<double>(i) / kSteps;
            QtSyntheticMouseMove(window_, windowPoint(CGPointMake(from.x + (to.x - from.x) * t,
                                                                  from.y + (to.y - from.y) * t)));
        }
        QtSyntheticMouseRelease(window_, windowPoint(to));
    }

    void wheel(CGPoint p, double dy) {
        // In the angle below the sign is turned round: a dy of two notches gives -240, a turn that
        // scrolls down.
        const QPointF local = window_.windowPointFromScreen(p);
        // The opposite of the window's wheel handling: a notch of 120 eighths of a degree per
        // QtWindow::kWheelNotch points.
        const QPoint angle(0, static_cast<int>(-dy / QtWindow::kWheelNotch * 120.0));
        // The pixel delta is left empty, so the angle alone carries the distance.
        QWheelEvent event(local, window_.mapToGlobal(local), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QGuiApplication::sendEvent(&window_, &event);
    }

    QtApplicationBackend& backend_;
    QtWindow& window_;
    std::filesystem::path dir_;
};

}  // namespace

// Gives all the steps or none: the first unknown verb fails the whole script before anything runs.
// "tap row My Card" becomes the verb "tap", the rest "row My Card" and three words.
std::optional<std::vector<QtScriptStep>> QtParseScript(const std::string& text,
                                                       std::string* error) {
    if (text.size() > kMaxScriptBytes) {
        *error = "the script is larger than 4 MiB";
        return std::nullopt;
    }
    std::vector<QtScriptStep> steps;
    std::istringstream in(text);
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        // Counts blank lines and comments too, so the numbers in messages match the file.
        ++number;
        const std::string line = trim(raw);
        // A "#" starts a comment only at the beginning of a line; further on it belongs to the
        // text, so titles may contain it.
        if (line.empty() || line[0] == '#')
            continue;
        QtScriptStep step;
        step.line = number;
        const size_t space = line.find_first_of(" \t");
        step.verb = line.substr(0, space);
        step.rest = space == std::string::npos ? std::string() : trim(line.substr(space));
        step.words = split(step.rest);
        static const char* const verbs[] = {"tap",  "scroll", "drag",   "key",  "type",
                                            "open", "wait",   "resize", "hold", "expect"};
        bool known = false;
        for (const char* v : verbs)
            known = known || step.verb == v;
        // Only the verb is checked here; wrong arguments come to light when the step runs, after
        // the earlier ones have taken effect. A new verb belongs both in this list and in
        // Runner::run, which would otherwise just settle and report success.
        if (!known) {
            *error = "line " + std::to_string(number) + ": unknown step \"" +
                     step.verb.substr(0, 40) + "\"";
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

bool QtRunScriptSteps(QtApplicationBackend& backend, const std::vector<QtScriptStep>& steps,
                      const std::filesystem::path& screenshotDir, std::string* error) {
    QtWindow* window = backend.window();
    if (!window) {
        *error = "no window";
        return false;
    }
    std::error_code ec;
    // A directory that already exists is no error, and screenshots of an earlier run with the same
    // names are in the way of the new ones.
    std::filesystem::create_directories(screenshotDir, ec);
    if (ec) {
        *error = "cannot make " + screenshotDir.string() + ": " + ec.message();
        return false;
    }
    window->show();
    // Steps send input to the window and hold waits for its painting, so it has to be on the
    // display first.
    if (!QtSyntheticWaitForExposed(*window)) {
        *error = "the window was never shown";
        return false;
    }
    Runner runner(backend, screenshotDir);
    if (!backend.settle()) {
        *error = "the application did not come to rest within 30 seconds";
        return false;
    }
    // Picture 0 shows the state before any step, so step n has picture n.
    if (!runner.screenshot(0, "start", error))
        return false;
    int index = 0;
    for (const QtScriptStep& step : steps) {
        ++index;
        // A failing step leaves no screenshot; the last picture is that of the step before it.
        if (!runner.run(step, error))
            return false;
        if (!runner.screenshot(index, slug(step), error))
            return false;
    }
    return true;
}

// Returns 0 when every step passed and 1 otherwise, with the reason on stderr.
int QtRunScript(QtApplicationBackend& backend, const std::filesystem::path& script,
                const std::filesystem::path& screenshotDir) {
    std::string error;
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cardlet: cannot read the script %s\n", script.string().c_str());
        return 1;
    }
    std::string text;
    // Reads one byte more than allowed: a file that is too large then fails the size check in
    // QtParseScript instead of being cut short and run in part.
    text.resize(kMaxScriptBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Shrinks the buffer to what was read, or the parser would see the zero bytes left at its end.
    text.resize(static_cast<size_t>(in.gcount()));
    auto steps = QtParseScript(text, &error);
    if (!steps || !QtRunScriptSteps(backend, *steps, screenshotDir, &error)) {
        std::fprintf(stderr, "cardlet: script %s: %s\n", script.string().c_str(), error.c_str());
        return 1;
    }
    return 0;
}
