// The main window under a real display: layout, controls, events and closing.
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "embedded/embedded.h"
#include "platform/files.h"
#include "platform/ui_testing.h"
#include "window_fixture.h"

namespace {

// A pick as the province box's list handler saw it, so tests can check what the box held when the
// event came.
struct PickRecord {
    int count = 0;
    // -2 is a value the box never reports, so it tells "handler never ran" apart from -1, no
    // selection.
    int selection = -2;
    Text text;
};
// The handler takes no arguments, so what it sees goes into this file-level record, which
// RecordingLayout resets for each test.
PickRecord provincePicks;

void RecordProvincePick() {
    provincePicks.count++;
    // Read inside the handler, so the record holds the box's selection and text as they stand once
    // the event is raised, not before the pick.
    provincePicks.selection = ComboReadSelection(ProvinceBox);
    provincePicks.text = ComboReadText(ProvinceBox);
}

// The program's layout without its life-cycle handlers (no loader thread fills the boxes) and
// with a recorder in place of the province box's list handler.
WindowLayout RecordingLayout() {
    WindowLayout layout = MainWindowLayout();
    layout.onCreated = nullptr;
    layout.onDestroying = nullptr;
    // Only the province box gets the recorder; every other control keeps the handlers
    // MainWindowLayout gave it.
    for (ControlLayout& control : layout.controls) {
        if (control.name == ProvinceBox) {
            control.onListItemSelected = RecordProvincePick;
        }
    }
    // The record outlives each test, so it is cleared here, before SetUp opens the window, to keep
    // counts from an earlier test out of this one.
    provincePicks = PickRecord{};
    return layout;
}

class MainWindowTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Open(RecordingLayout());
    }
    // The boxes open disabled, as the start-up test checks, so the box is enabled first; picks and
    // key presses on a disabled box raise nothing.
    void FillProvinces(std::initializer_list<const char*> entries) {
        ControlSetEnabled(ProvinceBox, true);
        for (const char* entry : entries) {
            ComboAppendEntry(ProvinceBox, entry);
        }
    }
};

// The program's own window with its start-up and close handlers.
class ProgramWindowTest : public MainWindowFixture {};

TEST_F(ProgramWindowTest, OpensWithCaptionAndEmptyDisabledControls) {
    // Checked before the UI thread runs the loader thread's first call.
    ASSERT_TRUE(CreateMainWindow(MainWindowLayout()));
    ShowMainWindow();
    // ShowMainWindow runs before any pumping, so the caption and controls are read as creation
    // left them.
    EXPECT_EQ(ReadCaption(), Text("岚川天气助手 v3.6"));
    for (const Text box : {ProvinceBox, CityBox}) {
        EXPECT_EQ(ComboEntryCount(box), 0);
        EXPECT_EQ(ComboReadSelection(box), -1);
        EXPECT_EQ(ComboReadText(box), Text());
        EXPECT_FALSE(ControlIsEnabled(box));
        EXPECT_TRUE(ControlIsVisible(box));
    }
    EXPECT_FALSE(ControlIsVisible(BusyLabel));
    EXPECT_TRUE(ControlIsVisible(HeadingLabel));
    EXPECT_EQ(LabelReadText(HeadingLabel), Text("城市"));
    EXPECT_EQ(LabelReadText("透明标签1"), Text("选择省份"));
    EXPECT_EQ(LabelReadText("透明标签2"), Text("选择城市"));
    EXPECT_EQ(BrowserCurrentUri(BrowserView), "");
    EXPECT_EQ(BrowserLoadsFinished(BrowserView), 0);
    // The controls are checked empty because the loader's first call has not run on the UI thread
    // yet.
    EXPECT_EQ(ReadDisplayState(), 0);
    // Files, not folders: a file inside shows its folder is there, and a folder is no file that
    // opens on Windows.
    for (const char* file :
         {"D:\\Varnel\\岚川天气助手\\image\\b0.gif", "D:\\Varnel\\岚川天气助手\\city.dat"}) {
        EXPECT_TRUE(FileOnDisk(file)) << file;
    }
    // Closing runs the destroying handler, and the city table must be gone afterwards, while it
    // was on disk above.
    UiCloseMainWindow();
    EXPECT_FALSE(FileOnDisk("D:\\Varnel\\岚川天气助手\\city.dat"));
}

// Every start writes the table the program carries, whatever an earlier run or the user left.
TEST_F(ProgramWindowTest, StartReplacesAnOlderCityTableByteForByte) {
    const Text cityTablePath = "D:\\Varnel\\岚川天气助手\\city.dat";
    PlatformCreateDirectory("D:\\Varnel");
    PlatformCreateDirectory("D:\\Varnel\\岚川天气助手");
    // The stale file is the real table plus an extra section and 64 KiB of padding. A start that
    // only overwrote the file's first bytes without cutting it short would leave it longer, and
    // the size check below fails.
    const std::string longer =
        std::string(CityTableData) + "[编辑]\r\n所有城市=某地,\r\n" + std::string(64 * 1024, 'x');
    ASSERT_TRUE(PlatformCreateFileAlways(cityTablePath, longer));

    ASSERT_TRUE(CreateMainWindow(MainWindowLayout()));
    std::ifstream file(PlatformDiskPath(cityTablePath), std::ios::binary);
    const std::string onDisk{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
    EXPECT_EQ(onDisk.size(), CityTableData.size());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both strings of over 64
    // KiB.
    EXPECT_TRUE(onDisk == CityTableData);
}

TEST_F(ProgramWindowTest, EscClosesTheWindowAndTheDestroyingHandlerRuns) {
    // The real layout, with its start-up and close handlers. Focus goes to the browser view, so
    // Esc does not land on a combo box, whose open list would take it first.
    Open(MainWindowLayout());
    UiFocusControl(BrowserView);
    UiPressKey("Escape", false);
    ASSERT_TRUE(PumpUntil([] { return !MainWindowExists(); }));
    const AppSettingsRecord& settings = AppSettings();
    // The default "none" tells a missing key apart: the close handler must have written "0" for
    // the position.
    EXPECT_EQ(IniRead(settings.settingsPath, settings.appName, "位置", "none"), Text("0"));
}

TEST_F(MainWindowTest, WindowHasItsOuterSizeCentredOnTheScreen) {
    WindowRect outer;
    ASSERT_TRUE(PlatformGetWindowRect(MainWindowHandle(), &outer));
    EXPECT_EQ(outer.right - outer.left, 788);
    EXPECT_EQ(outer.bottom - outer.top, 415);
    // scripts/with-display's screen is 1280 x 800.
    EXPECT_EQ(outer.left, (1280 - 788) / 2);
    // (800 - 415) / 2 is 192 in integer division, as the window is placed.
    EXPECT_EQ(outer.top, (800 - 415) / 2);
}

TEST_F(MainWindowTest, EveryControlStandsAtItsPlaceAndSize) {
    struct Place {
        const char* name;
        int left, top, width, height;
    };
    // Expected left, top, width and height of each control, read back through UiControlPlacement.
    const Place places[] = {
        {"透明标签1", 16, 16, 56, 24},  {"组合框1", 81, 19, 176, 20},
        {"透明标签2", 16, 48, 56, 24},  {"组合框2", 81, 51, 176, 20},
        {"透明标签4", 16, 88, 408, 32}, {"超文本浏览框1", 16, 136, 752, 232},
    };
    for (const Place& place : places) {
        int left = 0, top = 0, width = 0, height = 0;
        ASSERT_TRUE(UiControlPlacement(place.name, &left, &top, &width, &height)) << place.name;
        EXPECT_EQ(left, place.left) << place.name;
        EXPECT_EQ(top, place.top) << place.name;
        EXPECT_EQ(width, place.width) << place.name;
        EXPECT_EQ(height, place.height) << place.name;
    }
    // Once shown, the busy label takes its final width only after layout runs, so the UI is pumped
    // until it reads 160 and then every field is asserted.
    ControlSetVisible(BusyLabel, true);
    PumpUntil([] {
        int left, top, width, height;
        return UiControlPlacement(BusyLabel, &left, &top, &width, &height) && width == 160;
    });
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(UiControlPlacement(BusyLabel, &left, &top, &width, &height));
    EXPECT_EQ(left, 287);
    EXPECT_EQ(top, 49);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 24);
}

TEST_F(MainWindowTest, SelectionIndexIsLimitedToTheEntries) {
    struct Case {
        int entries;
        int index;
        int selected;
        const char* text;
    };
    // Each case lists the number of entries, the index set, and the selection and text expected.
    // Past the end goes to the last entry (5 of 3 gives 2, "广东"). Any negative index clears (-7
    // gives -1, ""). An empty box stays at -1 even for index 0.
    const Case cases[] = {
        {3, 5, 2, "广东"}, {3, -7, -1, ""}, {0, 0, -1, ""},
        {3, 1, 1, "上海"}, {3, -1, -1, ""}, {3, 2, 2, "广东"},
    };
    for (const Case& each : cases) {
        ComboRemoveAllEntries(ProvinceBox);
        const char* names[] = {"北京", "上海", "广东"};
        for (int i = 0; i < each.entries; ++i) {
            ComboAppendEntry(ProvinceBox, names[i]);
        }
        // Selecting 1 first means a result of -1 or 2 shows the second call changed the selection,
        // not that it left an earlier one.
        ComboSetSelection(ProvinceBox, 1);
        ComboSetSelection(ProvinceBox, each.index);
        EXPECT_EQ(ComboReadSelection(ProvinceBox), each.selected) << each.index;
        EXPECT_EQ(ComboReadText(ProvinceBox), Text(each.text)) << each.index;
    }
    // Setting the selection from code must never reach the list handler; only picks do.
    EXPECT_EQ(provincePicks.count, 0) << "setting the selection raised the event";
}

TEST_F(MainWindowTest, AppendKeepsOrderAndRemoveAllEmptiesTheBox) {
    // Append returns the new entry's index, counting from 0 in append order.
    EXPECT_EQ(ComboAppendEntry(CityBox, "北京"), 0);
    EXPECT_EQ(ComboAppendEntry(CityBox, "阿克苏"), 1);
    ComboSetSelection(CityBox, 0);
    EXPECT_EQ(ComboAppendEntry(CityBox, "安庆"), 2);
    // Appending after a selection must leave both the selected index and the box text alone.
    EXPECT_EQ(ComboReadSelection(CityBox), 0) << "append moved the selection";
    EXPECT_EQ(ComboReadText(CityBox), Text("北京"));
    ComboRemoveAllEntries(CityBox);
    EXPECT_EQ(ComboEntryCount(CityBox), 0);
    EXPECT_EQ(ComboReadSelection(CityBox), -1);
    EXPECT_EQ(ComboReadText(CityBox), Text());
}

// A text cut from a broken page may hold byte pairs that are no GBK: only they become "?".
TEST_F(MainWindowTest, BytesThatAreNoGbkShowAsQuestionMarks) {
    // Each undecodable byte pair turns into one "?" and the valid characters around it stay.
    // "\xff\xff" inside the first name gives "上海?市", and a lone trailing "\xff" gives "北京?".
    FillProvinces({"上海\xff\xff市", "北京\xff"});
    ComboSetSelection(ProvinceBox, 0);
    EXPECT_EQ(ComboReadText(ProvinceBox), Text("上海?市"));
    ComboSetSelection(ProvinceBox, 1);
    EXPECT_EQ(ComboReadText(ProvinceBox), Text("北京?"));
}

TEST_F(MainWindowTest, PickRaisesTheEventOnceAfterThePickAlsoForTheSelectedEntry) {
    FillProvinces({"北京", "上海", "广东"});
    // Picking raises the handler after the selection changes, so the record shows index 2 and its
    // text.
    ASSERT_TRUE(ComboPickEntry(ProvinceBox, 2));
    EXPECT_EQ(provincePicks.count, 1);
    EXPECT_EQ(provincePicks.selection, 2);
    EXPECT_EQ(provincePicks.text, Text("广东"));
    // Picking the entry that is already selected raises the event again, taking the count to 2.
    ASSERT_TRUE(ComboPickEntry(ProvinceBox, 2));
    EXPECT_EQ(provincePicks.count, 2);
    EXPECT_EQ(provincePicks.selection, 2);
}

TEST_F(MainWindowTest, KeyboardOpensTheListAndPicksFromIt) {
    FillProvinces({"北京", "上海", "广东"});
    // The list opens on entry 0, so one Down below moves to entry 1, "上海".
    ComboSetSelection(ProvinceBox, 0);
    UiFocusControl(ProvinceBox);
    UiPressKey("Down", true);
    ASSERT_TRUE(PumpUntil([] { return ComboListIsOpen(ProvinceBox); }));
    // The short pumps between key presses let the open list handle each key before the next
    // arrives.
    UiPumpEvents(100);
    UiPressKey("Down", false);
    UiPumpEvents(100);
    UiPressKey("Return", false);
    ASSERT_TRUE(PumpUntil([] { return provincePicks.count > 0; }));
    UiPumpEvents(100);
    // Pumping once more after the first pick shows that Return raised the event only once.
    EXPECT_EQ(provincePicks.count, 1);
    EXPECT_EQ(provincePicks.selection, 1);
    EXPECT_EQ(provincePicks.text, Text("上海"));
    EXPECT_FALSE(ComboListIsOpen(ProvinceBox));
}

// Esc first takes back an open list, as a list's own key; only the next Esc closes the window.
TEST_F(MainWindowTest, EscWithTheListOpenClosesOnlyTheList) {
    // For each box in turn, Esc must close only the open list and leave the window up. The final
    // Esc below, with no list open, closes the window.
    for (const Text box : {ProvinceBox, CityBox}) {
        ControlSetEnabled(box, true);
        ComboAppendEntry(box, "北京");
        ComboAppendEntry(box, "上海");
        UiFocusControl(box);
        UiPressKey("Down", true);
        ASSERT_TRUE(PumpUntil([&] { return ComboListIsOpen(box); })) << box;
        UiPumpEvents(100);
        UiPressKey("Escape", false);
        EXPECT_TRUE(PumpUntil([&] { return !ComboListIsOpen(box); })) << box;
        UiPumpEvents(200);
        EXPECT_TRUE(MainWindowExists()) << box;
        EXPECT_EQ(provincePicks.count, 0);
    }
    UiFocusControl(CityBox);
    UiPressKey("Escape", false);
    EXPECT_TRUE(PumpUntil([] { return !MainWindowExists(); }));
}

TEST_F(MainWindowTest, TypingChangesTheTextAndRaisesNothing) {
    FillProvinces({"北京"});
    ComboSetSelection(ProvinceBox, 0);
    UiFocusControl(ProvinceBox);
    UiPumpEvents(50);
    // End moves the caret behind the selected text, so the typed letters are appended and the text
    // becomes "北京xy".
    for (const char* key : {"End", "x", "y"}) {
        UiPressKey(key, false);
    }
    // Waits until the key presses are processed; the checks below decide the outcome.
    PumpUntil([] { return ComboReadText(ProvinceBox) == Text("北京xy"); });
    EXPECT_EQ(ComboReadText(ProvinceBox), Text("北京xy"));
    EXPECT_EQ(provincePicks.count, 0);
}

TEST_F(MainWindowTest, DisabledBoxRaisesNothingAndKeepsItsEntries) {
    FillProvinces({"北京", "上海"});
    ComboSetSelection(ProvinceBox, 1);
    ControlSetEnabled(ProvinceBox, false);
    // Picking from a disabled box fails and leaves its entries, selection and text unchanged.
    EXPECT_FALSE(ComboPickEntry(ProvinceBox, 0));
    EXPECT_EQ(provincePicks.count, 0);
    EXPECT_EQ(ComboEntryCount(ProvinceBox), 2);
    EXPECT_EQ(ComboReadSelection(ProvinceBox), 1);
    EXPECT_EQ(ComboReadText(ProvinceBox), Text("上海"));
}

TEST_F(MainWindowTest, TabMovesAmongTheBoxesAndTheBrowserView) {
    ControlSetEnabled(ProvinceBox, true);
    ControlSetEnabled(CityBox, true);
    UiFocusControl(ProvinceBox);
    UiPumpEvents(50);
    EXPECT_EQ(UiFocusedControl(), ProvinceBox);
    UiPressKey("Tab", false);
    // Tab order runs province box, then city box, then browser view.
    ASSERT_TRUE(PumpUntil([] { return UiFocusedControl() == CityBox; }));
    UiPressKey("Tab", false);
    EXPECT_TRUE(PumpUntil([] { return UiFocusedControl() == BrowserView; }));
}

// Workers reach the controls through the UI thread and see their own changes at once.
TEST_F(MainWindowTest, WorkerCallsRunOnTheUiThreadWhileTheLoopRuns) {
    std::atomic<bool> sawOwnText{false};
    // Every call here is made off the UI thread and is served by RunMessageLoop on this thread.
    // The read after the selection must already see "天津". The final close must end the loop, or
    // the join below is never reached.
    std::thread worker([&] {
        ComboAppendEntry(CityBox, "北京");
        ComboAppendEntry(CityBox, "天津");
        ComboSetSelection(CityBox, 1);
        sawOwnText = ComboReadText(CityBox) == Text("天津");
        ControlSetEnabled(CityBox, true);
        UiCloseMainWindow();
    });
    RunMessageLoop();
    worker.join();
    EXPECT_TRUE(sawOwnText);
    EXPECT_FALSE(MainWindowExists());
}

TEST_F(MainWindowTest, WorkerCallsAfterTheWindowClosedReturnTheirDefaultsAtOnce) {
    // 99 is a value the call never returns, so a still-unset result shows the call did not return.
    std::atomic<int> queuedResult{99};
    std::atomic<bool> queuedReturned{false};
    // This call is queued while the UI thread is busy and must not wait for a loop that ends.
    std::thread queued([&] {
        queuedResult = ComboAppendEntry(ProvinceBox, "北京");
        queuedReturned = true;
    });
    // The main thread sleeps without pumping, so the worker's call stays queued when the window
    // closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    UiCloseMainWindow();
    // Waits up to about one second, in 10 ms steps, for the queued call to give up once the window
    // is gone.
    for (int i = 0; i < 100 && !queuedReturned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(queuedReturned);
    // A queued append returns -1 when the window closes before it runs.
    EXPECT_EQ(queuedResult, -1);
    queued.join();

    auto started = std::chrono::steady_clock::now();
    int appended = 0, selection = 0;
    Text text = "x";
    // Each call made after the close, reads and writes alike, must return at once: -1 for indexes
    // and an empty text.
    std::thread late([&] {
        appended = ComboAppendEntry(ProvinceBox, "北京");
        selection = ComboReadSelection(ProvinceBox);
        text = ComboReadText(ProvinceBox);
        LabelSetText(HeadingLabel, "北京");
        BrowserShowLocalPage(BrowserView, "D:\\x.htm");
    });
    late.join();
    // Returning at all is the point: a call that waited for the closed window would hang here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(appended, -1);
    EXPECT_EQ(selection, -1);
    EXPECT_EQ(text, Text());
    // Queued calls left in the idle queue are dropped when the UI thread runs again.
    UiPumpEvents(50);
}

TEST_F(MainWindowTest, BrowserLoadsTheFileAnewEveryTimeAndRunsNoScript) {
    const Text page = "D:\\页面.htm";
    const Text other = "D:\\other.htm";
    PlatformCreateFileAlways(other, "<html><body>other</body></html>");
    // The script would send the view to a real file, so running it would finish a third load.
    std::string otherUri = "file://" + PlatformDiskPath(other);
    PlatformCreateFileAlways(page,
                             "<html><head><meta charset=gb2312></head><body>北京"
                             "<script>location.href='" +
                                 otherUri +
                                 "';</script>"
                                 "</body></html>");
    // Showing the same page twice must load it twice, not keep the first load.
    BrowserShowLocalPage(BrowserView, page);
    ASSERT_TRUE(BrowserWaitLoadsFinished(BrowserView, 1, 5000));
    BrowserShowLocalPage(BrowserView, page);
    ASSERT_TRUE(BrowserWaitLoadsFinished(BrowserView, 2, 5000));
    // Time for a redirect from the script to finish, which would raise the count above 2.
    UiPumpEvents(300);
    EXPECT_EQ(BrowserLoadsFinished(BrowserView), 2) << "a script ran or a load repeated";
    std::string uri = BrowserCurrentUri(BrowserView);
    EXPECT_EQ(uri.rfind("file://", 0), 0u) << uri;
    EXPECT_NE(uri.find("%E9%A1%B5%E9%9D%A2.htm"), std::string::npos) << uri;
}

// The view reads the page and its pictures again on every show: a picture that was missing is
// shown once it is there, and a rewritten page is what the next show takes.
TEST_F(MainWindowTest, BrowserReadsThePageAndItsPicturesAnewOnEveryShow) {
    // A picture of one white pixel.
    const unsigned char pixel[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                   0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                   0x00, 0x01, 0x00, 0x00, 0x02, 0x01, 0x44, 0x00, 0x3b};
    // Bytes takes the picture's raw bytes, length included, so no terminator ends it early.
    const Bytes gif(reinterpret_cast<const char*>(pixel), sizeof(pixel));
    const Text page = "D:\\pictures.htm";
    // Rewrites the page so its one picture names the given file under image/.
    auto namePicture = [&](const char* name) {
        return PlatformCreateFileAlways(
            page, Text("<html><body><img src=\"image/") + name + "\"></body></html>");
    };
    ASSERT_TRUE(PlatformCreateDirectory("D:\\image"));
    ASSERT_TRUE(namePicture("a.gif"));
    // Shows the page, waits for load number loads, and returns the file names of the loaded
    // resources under /image/, each followed by a space.
    auto shows = [&](int loads) {
        BrowserShowLocalPage(BrowserView, page);
        EXPECT_TRUE(BrowserWaitLoadsFinished(BrowserView, loads, 5000));
        UiPumpEvents(100);
        std::string pictures;
        for (const std::string& uri : BrowserLoadedResources(BrowserView)) {
            if (uri.find("/image/") != std::string::npos) {
                pictures += uri.substr(uri.rfind('/') + 1) + " ";
            }
        }
        return pictures;
    };
    // a.gif is not on disk yet, so nothing under /image/ loads.
    EXPECT_EQ(shows(1), "");
    ASSERT_TRUE(PlatformCreateFileAlways("D:\\image\\a.gif", gif));
    // The same page shown again now loads the picture that was missing on the first show.
    EXPECT_EQ(shows(2), "a.gif ");
    ASSERT_TRUE(PlatformCreateFileAlways("D:\\image\\b.gif", gif));
    ASSERT_TRUE(namePicture("b.gif"));
    // After the page is rewritten to name b.gif, only b.gif loads, so the page was read again
    // rather than reused.
    EXPECT_EQ(shows(3), "b.gif ");
}

}  // namespace
