/*
 * Checks snapshot saving: the file name built from a typed name or from the time and channel, the
 * cleaning of a typed name into one file name, and CSnapshotThread. The thread takes a frame and a
 * request when constructed, writes the picture in the chosen format into the saved folder, and
 * reports IsDone, Written and GetPath. Each test waits for IsDone before DestroyWindow and before
 * reading results, as RunOne does, and the last test runs sixteen writers at once.
 */
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "media/ImageLoad.h"
#include "media/SnapshotThread.h"
#include "tests/media/ImageTestUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestTime.h"
#include "tests/support/Waits.h"

using namespace imgtest;
namespace fs = std::filesystem;

namespace {

using rztest::LocalTime;

SnapshotFrame Frame(int channel, int w = 704, int h = 480, QColor c = QColor(200, 30, 30))
{
    SnapshotFrame f;
    f.channel = channel;
    f.width = w;
    f.height = h;
    // The pixel bytes come from BgrFrame in the given colour, sized to the width and height stored
    // in the frame.
    f.bytes = BgrFrame(w, h, 0, c, c);
    return f;
}

// Runs one snapshot to its end the way the main window's poll does.
std::unique_ptr<CSnapshotThread> RunOne(SnapshotFrame frame, SnapshotRequest req)
{
    // Construction alone starts the work; the loop waits up to the event timeout in 10 ms steps.
    auto t = std::make_unique<CSnapshotThread>(std::move(frame), std::move(req));
    for (int i = 0; i < rztest::kEventWaitMs / 10 && !t->IsDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(t->IsDone());
    // DestroyWindow comes only once the work is done; the results are read from the returned
    // object.
    t->DestroyWindow();
    return t;
}

TEST(SnapshotNames, TypedAndAutomaticNames)
{
    const std::time_t at = LocalTime(2024, 1, 31, 23, 59, 5);
    // A typed name gets the one-based channel in two digits (channel 2 gives _03); an empty one
    // gives the local time as YYYYMMDDhhmmss and the channel in four digits (11 gives _0012).
    EXPECT_EQ(SnapshotFileName("Front", 2, at), "Front_03");
    EXPECT_EQ(SnapshotFileName("", 11, at), "20240131235905_0012");
    EXPECT_EQ(SnapshotFileName("", 0, LocalTime(2026, 12, 1, 1, 2, 3)), "20261201010203_0001");
}

TEST(SnapshotNames, HostileNamesStayOneFileName)
{
    struct Case {
        std::string typed, expected;
    } cases[] = {
        {"../../etc/passwd", "___.._etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"..", "__"},
        {".hidden", "_hidden"},
        {"tab\there\x7f", "tab_here_"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    // Slashes, backslashes, control characters and leading dots become underscores, while dots
    // inside the name stay (the .. in the middle of the first case) and UTF-8 letters pass
    // through.
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeSnapshotName(c.typed), c.expected) << c.typed;
    // Cut at a character boundary: a two-byte character is never split.
    std::string longName(199, 'x');
    // 199 'x's plus two é's make 203 bytes; the first é would already end past the length limit,
    // so the name is cut to the 199 'x's rather than keep half a character.
    longName += "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(SanitizeSnapshotName(longName), std::string(199, 'x'));
}

TEST(SnapshotThread, WritesEachFormatUnderItsName)
{
    rztest::TempDir dir;
    const std::string saved = dir.path() + "/Saved";
    fs::create_directory(saved);
    const std::time_t at = LocalTime(2024, 1, 31, 23, 59, 5);
    struct Case {
        std::string name;
        int channel, format;
        std::string file;
        std::uint8_t b0, b1;
    } cases[] = {
        {"Front", 2, 0, "Front_03.jpg", 0xFF, 0xD8},
        {"", 11, 1, "20240131235905_0012.bmp", 'B', 'M'},
        {"", 4, 5, "20240131235905_0005.tif", 'M', 'M'},
    };
    // Format 0 writes JPEG (starting FF D8), 1 BMP (BM) and 5 big-endian TIFF (MM); the fixed
    // clock makes the automatic names known.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SnapshotRequest req;
        req.name = c.name;
        req.format = c.format;
        req.savedFolder = saved;
        req.caption = "2024-01-31  23:59:05";
        req.clock = [at] { return at; };
        auto t = RunOne(Frame(c.channel), req);
        EXPECT_TRUE(t->Written());
        EXPECT_EQ(t->GetPath(), saved + "/" + c.file);
        const auto bytes = ReadAll(saved + "/" + c.file);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], c.b0);
        EXPECT_EQ(bytes[1], c.b1);
    }
    // The BMP: an 800 x 600 picture of the channel's colour.
    const QImage bmp(QString::fromStdString(saved + "/20240131235905_0012.bmp"));
    // The frame is 704 x 480 but the BMP is 800 x 600, so its size is a 54-byte header plus 800 *
    // 600 * 3 = 1440000 pixel bytes, 1440054.
    EXPECT_EQ(bmp.size(), QSize(800, 600));
    EXPECT_EQ(bmp.pixel(400, 300), qRgb(200, 30, 30));
    EXPECT_EQ(fs::file_size(saved + "/20240131235905_0012.bmp"), 1440054u);
}

TEST(SnapshotThread, HostileNamesStayInSavedAndReplaceTheSameName)
{
    rztest::TempDir dir;
    const std::string saved = dir.path() + "/Saved";
    fs::create_directory(saved);
    for (const std::string& name : std::vector<std::string>{"../escape", "/abs/olute", "..", "sub\\dir", "nl\nname"}) {
        SnapshotRequest req;
        req.name = name;
        req.format = 1;
        req.savedFolder = saved;
        auto t = RunOne(Frame(0, 64, 48), req);
        ASSERT_TRUE(t->Written()) << name;
        // Whatever the typed name, the file lands directly in Saved.
        EXPECT_EQ(fs::path(t->GetPath()).parent_path(), fs::path(saved)) << name;
    }
    // Nothing appeared outside Saved/.
    std::vector<std::string> outside;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "Saved")
            outside.push_back(e.path().string());
    EXPECT_TRUE(outside.empty());

    // An existing file of the same name is replaced.
    SnapshotRequest req;
    req.name = "Again";
    req.format = 1;
    req.savedFolder = saved;
    // The same name twice: the second, green picture replaces the first; pixel (400, 300) exists
    // because the 64 x 48 frame is written at 800 x 600.
    RunOne(Frame(0, 64, 48, Qt::blue), req);
    RunOne(Frame(0, 64, 48, Qt::green), req);
    const QImage back(QString::fromStdString(saved + "/Again_01.bmp"));
    EXPECT_EQ(back.pixel(400, 300), QColor(Qt::green).rgb());
}

TEST(SnapshotThread, DoneOnEveryPath)
{
    rztest::TempDir dir;
    struct Case {
        const char* what;
        std::string folder;
        bool folderOk;
        SnapshotFrame frame;
    } cases[] = {
        {"missing folder", dir.path() + "/NoSuchFolder", true, Frame(0)},
        {"folder not usable", dir.path(), false, Frame(1)},
        {"short frame", dir.path(), true, [] {
             SnapshotFrame f = Frame(2);
             // One row more than the 480 rows of bytes, so the frame is shorter than its size
             // says.
             f.height = 481;
             return f;
         }()},
        {"no frame", dir.path(), true, SnapshotFrame{}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapshotRequest req;
        req.savedFolder = c.folder;
        req.savedFolderOk = c.folderOk;
        req.format = 1;
        auto t = RunOne(std::move(c.frame), req);
        // Each failure still ends in IsDone, with nothing written and an empty path.
        EXPECT_FALSE(t->Written());
        EXPECT_TRUE(t->GetPath().empty());
    }
    // Not even the missing folder was created.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SnapshotThread, SixteenAtOnce)
{
    rztest::TempDir dir;
    std::vector<std::unique_ptr<CSnapshotThread>> writers;
    const std::time_t at = LocalTime(2024, 5, 6, 7, 8, 9);
    for (int ch = 0; ch < 16; ++ch) {
        SnapshotRequest req;
        // ch % 3 cycles JPEG, BMP and TIFF, so channel 5 saves as TIFF and channel 1 as BMP.
        req.format = ch % 3;
        req.savedFolder = dir.path();
        req.caption = "2024-05-06  07:08:09";
        req.clock = [at] { return at; };
        // 1920 x 1088 keeps its size; the frame may be dropped at once.
        SnapshotFrame f = ch == 5 ? Frame(ch, 1920, 1088, QColor(0, 0, 16 * ch)) : Frame(ch, 704, 480, QColor(0, 0, 16 * ch));
        // All sixteen are constructed before any is waited on, so their work overlaps.
        writers.push_back(std::make_unique<CSnapshotThread>(std::move(f), req));
    }
    for (int i = 0; i < rztest::kEventWaitMs / 10; ++i) {
        bool all = true;
        for (auto& s : writers)
            all = all && s->IsDone();
        if (all)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& s : writers) {
        ASSERT_TRUE(s->IsDone());
        s->DestroyWindow();
        EXPECT_TRUE(s->Written()) << s->GetChannel();
    }
    QImage big;
    // Channel 5 is saved as _0006.tif at its full 1920 x 1088.
    EXPECT_TRUE(LoadImageFile(dir.path() + "/20240506070809_0006.tif", &big));
    EXPECT_EQ(big.size(), QSize(1920, 1088));
    const QImage d1(QString::fromStdString(dir.path() + "/20240506070809_0002.bmp"));
    EXPECT_EQ(d1.size(), QSize(800, 600));
    // Channel 1's BMP is scaled to 800 x 600 and keeps its blue of 16 * 1.
    EXPECT_EQ(qBlue(d1.pixel(100, 100)), 16);
}

} // namespace
