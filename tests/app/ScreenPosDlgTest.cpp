// Saved screen positions through their windows: the list dialog on a real
// file (rows, selection, delete written at once), and S-Save, S-Load and the
// load at live start in the real main window against the test recorder.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>

#include <gtest/gtest.h>

#include "app/ScreenPosCommands.h"
#include "app/ScreenPosListDlg.h"
#include "media/VideoWnd.h"
#include "platform/sys/Resource.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/media/ImageTestUtil.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "ui/NameInputDlg.h"
#include "tests/support/TestPaths.h"

using wintest::Click;
using wintest::Pump;
using wintest::WaitFor;
namespace fs = std::filesystem;

namespace {

// The resource bundle for one test.
struct Bundle {
    HINSTANCE h = LoadResourceLibraryFile(RZ_RESOURCE_BUNDLE);
    ~Bundle() { FreeResourceLibrary(h); }
};

ScreenPosRecord Record(const std::string& label, DWORD split, DWORD page)
{
    ScreenPosRecord r;
    r.label = label;
    r.split = split;
    r.page = page;
    for (DWORD t = 0; t < 16; ++t)
        r.map[t] = t;
    return r;
}

std::vector<std::string> Labels(const CScreenPosFile& file)
{
    std::vector<ScreenPosRecord> records;
    file.Read(&records);
    std::vector<std::string> labels;
    for (const ScreenPosRecord& r : records)
        labels.push_back(r.label);
    return labels;
}

std::vector<std::string> Rows(CScreenPosListDlg& dlg)
{
    std::vector<std::string> rows;
    for (int i = 0; i < dlg.m_list.GetItemCount(); ++i)
        rows.push_back(dlg.m_list.GetItemText(i, 0).GetString());
    return rows;
}

void ClickRow(CScreenPosListDlg& dlg, int row)
{
    CRect rc;
    ASSERT_TRUE(dlg.m_list.GetItemRect(row, &rc, LVIR_BOUNDS));
    Click(dlg.m_list.GetWidget(), QPoint(rc.left + 20, rc.top + rc.Height() / 2));
    Pump(10);
}

void PressButton(CSkinButton& b)
{
    Click(b.GetWidget(), QPoint(10, 10));
    Pump(10);
}

CRect PlaceIn(CWnd& child, CWnd& parent)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

// Runs `dlg` modally; `inside` runs once its window is up.
template <class Dlg> INT_PTR RunWith(Dlg& dlg, std::function<void(Dlg&)> inside)
{
    QTimer::singleShot(0, [&] {
        WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, rztest::kEventWaitMs);
        inside(dlg);
    });
    return dlg.DoModal();
}

// A file of three positions, saved at 1000, 2000 and 3000; the newest has a
// label that is not UTF-8 (an older program's Latin-1).
struct ThreePositions {
    rztest::TempDir dir;
    CScreenPosFile file{ScreenPosPath(dir.path())};
    ThreePositions()
    {
        fs::create_directories(dir.path() + "/Log");
        EXPECT_TRUE(file.Write(Record("Front", 1, 0), 1000, 0));
        EXPECT_TRUE(file.Write(Record("Back", 1, 2), 2000, 0));
        EXPECT_TRUE(file.Write(Record("Caf\xE9", 14, 0), 3000, 0));
    }
    std::vector<ScreenPosRecord> Records() const
    {
        std::vector<ScreenPosRecord> r;
        file.Read(&r);
        return r;
    }
};

} // namespace

TEST(ScreenPosList, RowsButtonsAndDeletesWrittenAtOnce)
{
    ThreePositions f;
    Bundle res;
    CScreenPosListDlg dlg(nullptr, 200, f.Records(), &f.file, res.h);
    const INT_PTR result = RunWith<CScreenPosListDlg>(dlg, [&](CScreenPosListDlg& d) {
        EXPECT_EQ(d.GetWidget()->size(), QSize(433, 457));
        EXPECT_EQ(d.GetLayeredAlpha(), 200);
        EXPECT_EQ(PlaceIn(d.m_list, d), CRect(10, 12, 424, 415));
        EXPECT_EQ(PlaceIn(d.m_btnOk, d), CRect(228, 424, 328, 451));
        EXPECT_EQ(PlaceIn(d.m_btnCancel, d), CRect(327, 424, 427, 451));
        EXPECT_EQ(PlaceIn(d.m_btnDelete, d), CRect(13, 424, 113, 451));
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"Caf\xC3\xA9", "Back", "Front"}));
        EXPECT_FALSE(d.m_btnOk.IsButtonEnabled());
        EXPECT_FALSE(d.m_btnDelete.IsButtonEnabled());
        // A disabled Delete does nothing.
        PressButton(d.m_btnDelete);
        EXPECT_EQ(d.m_list.GetItemCount(), 3);

        ClickRow(d, 1);
        EXPECT_EQ(d.GetSelectedIndex(), 1);
        EXPECT_TRUE(d.m_btnOk.IsButtonEnabled());
        EXPECT_TRUE(d.m_btnDelete.IsButtonEnabled());
        rztest::SaveScreenshot(d.GetWidget(), "screen_pos_list");

        // Each delete is in the file at once: the rest from slot 0, newest
        // first, then one empty record; the header counts them.
        struct Step {
            std::vector<std::string> rows;
            int selected;
            bool enabled;
        } steps[] = {{{"Caf\xE9", "Front"}, 1, true}, {{"Caf\xE9"}, 0, true}, {{}, -1, false}};
        for (const Step& s : steps) {
            PressButton(d.m_btnDelete);
            EXPECT_EQ(Labels(f.file), s.rows);
            EXPECT_EQ(d.m_list.GetItemCount(), int(s.rows.size()));
            EXPECT_EQ(d.GetSelectedIndex(), s.selected);
            if (s.selected >= 0) {
                EXPECT_EQ(d.m_list.GetItemState(s.selected, LVIS_SELECTED), LVIS_SELECTED) << "OK's row is shown";
            }
            EXPECT_EQ(d.m_btnOk.IsButtonEnabled() != FALSE, s.enabled);
            EXPECT_EQ(d.m_btnDelete.IsButtonEnabled() != FALSE, s.enabled);
            const std::vector<std::uint8_t> bytes = imgtest::ReadAll(f.file.GetPath());
            ASSERT_GE(bytes.size(), 8u);
            EXPECT_EQ(LoadLE32(bytes.data()), 0u);
            EXPECT_EQ(LoadLE32(bytes.data() + 4), s.rows.size());
            EXPECT_EQ(bytes.size(), 8u + 3 * 340) << "the file never grows from a delete";
        }
        PressButton(d.m_btnCancel);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(ScreenPosList, OkGivesTheChosenRowAndAnUnwritableFileKeepsItsRows)
{
    ThreePositions f;
    Bundle res;
    {
        CScreenPosListDlg dlg(nullptr, 255, f.Records(), &f.file, res.h);
        const INT_PTR result = RunWith<CScreenPosListDlg>(dlg, [&](CScreenPosListDlg& d) {
            ClickRow(d, 2);
            PressButton(d.m_btnOk);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.GetSelectedIndex(), 2);
    }
    // The file cannot be written: the row stays, so that OK still means
    // what the file holds at that row.
    CScreenPosFile nowhere(f.dir.path() + "/no-such-folder/ScreenePosInfo.log");
    CScreenPosListDlg dlg(nullptr, 255, f.Records(), &nowhere, res.h);
    RunWith<CScreenPosListDlg>(dlg, [&](CScreenPosListDlg& d) {
        ClickRow(d, 0);
        PressButton(d.m_btnDelete);
        EXPECT_EQ(d.m_list.GetItemCount(), 3);
        EXPECT_EQ(d.GetSelectedIndex(), 0);
        PressButton(d.m_btnCancel);
    });
    EXPECT_EQ(Labels(f.file).size(), 3u);
}

namespace {

class ScreenPosCommand : public mainenv::MainWindowEnv {
protected:
    void TearDown() override
    {
        SetScreenPosHooks(nullptr);
        MainWindowEnv::TearDown();
    }
    CScreenPosFile File() const { return CScreenPosFile(ScreenPosPath(Root())); }
    // Live view of 16 channels from the test recorder.
    CVideoWnd* StartLive()
    {
        StartRecorder(16);
        Open();
        CVideoWnd* video = m_dlg ? m_dlg->VideoWindow() : nullptr;
        if (!video)
            return nullptr;
        if (!WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn() && video->GetViewKind() == 1 &&
                                    video->GetChannelMask() == 0xFFFF; },
                     rztest::kEventWaitMs))
            return nullptr;
        Pump(200);
        return video;
    }
    // S-Save with `label` typed into the name dialog.
    void SaveAs(const std::string& label)
    {
        ScreenPosHooks hooks;
        hooks.onNameDialog = [label](CNameInputDlg& dlg) {
            QTimer::singleShot(0, [&dlg, label] {
                ASSERT_TRUE(WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, rztest::kEventWaitMs));
                for (QChar c : QString::fromStdString(label))
                    wintest::Key(dlg.m_editName.GetLineEdit(), Qt::Key_unknown, Qt::NoModifier, QString(c));
                Click(dlg.m_btnOk.GetWidget(), QPoint(10, 10));
            });
        };
        SetScreenPosHooks(&hooks);
        ClickButton(IDC_SSAVE);
        SetScreenPosHooks(nullptr);
    }
};

} // namespace

TEST_F(ScreenPosCommand, SaveListApplyAndTheNewestAtLiveStart)
{
    CVideoWnd* video = StartLive();
    ASSERT_NE(video, nullptr);

    // Four tiles, channel 6 dragged onto the first: saved as "Lobby".
    ClickButton(321);
    UINT swapped[16];
    for (UINT t = 0; t < 16; ++t)
        swapped[t] = t;
    std::swap(swapped[0], swapped[5]);
    ASSERT_TRUE(video->SetTileMap(swapped));
    SaveAs("Lobby");
    // Sixteen tiles, saved with no label: the date and time (a second
    // later, so that the save times tell the two apart).
    Pump(1100);
    ClickButton(328);
    m_dlg->OnArrange();
    SaveAs("");
    std::vector<ScreenPosRecord> saved;
    ASSERT_EQ(File().Read(&saved), 2);
    EXPECT_EQ(saved[1].label, "Lobby");
    EXPECT_EQ(saved[1].split, 1u);
    EXPECT_EQ(saved[1].page, 0u);
    EXPECT_EQ(saved[1].map[0], 5u);
    EXPECT_EQ(saved[0].split, 14u);
    EXPECT_EQ(saved[0].label.size(), 19u) << saved[0].label;

    // S-Load, Cancel: nothing changes.
    ScreenPosHooks hooks;
    int lists = 0;
    int choose = -1;
    std::vector<std::string> rows;
    hooks.onListDialog = [&](CScreenPosListDlg& dlg) {
        ++lists;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, rztest::kEventWaitMs));
            rows = Rows(dlg);
            if (choose >= 0) {
                ClickRow(dlg, choose);
                PressButton(dlg.m_btnOk);
            } else {
                PressButton(dlg.m_btnCancel);
            }
        });
    };
    SetScreenPosHooks(&hooks);
    ClickButton(IDC_SLOAD);
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(video->GetSplit(), 14);

    // S-Load, "Lobby": its layout, page and map, the recorder asked for
    // what that page shows, the buttons following, and Lobby the newest.
    ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty() && LiveMasks().back() == 0xFFFF; }, rztest::kEventWaitMs));
    Pump(100);
    m_sim->ClearMessages();
    choose = 1;
    ClickButton(IDC_SLOAD);
    EXPECT_EQ(rows[1], "Lobby");
    EXPECT_EQ(video->GetSplit(), 1);
    EXPECT_EQ(video->GetPage(), 0);
    EXPECT_EQ(video->GetTileChannel(0), 5);
    ASSERT_TRUE(WaitFor([&] { return !LiveMasks().empty(); }, rztest::kEventWaitMs));
    EXPECT_EQ(LiveMasks().back(), DWORD(video->GetVisibleChannelMask()));
    EXPECT_EQ(LiveMasks().back(), 0x002Eu);
    EXPECT_EQ(m_dlg->Button(321)->GetSkinState(), 1);
    EXPECT_EQ(m_dlg->Button(328)->GetSkinState(), 0);
    ASSERT_EQ(File().Read(&saved), 2);
    EXPECT_EQ(saved[0].label, "Lobby") << "applied means newest";
    rztest::SaveScreenshot(m_dlg->GetWidget(), "screen_pos_applied");

    // At live start the newest comes back by itself.
    ClickButton(328);
    m_dlg->OnArrange();
    // (Both send the full mask; they are let in before the load.)
    ASSERT_TRUE(WaitFor([&] { return LiveMasks().size() >= 2 && LiveMasks().back() == 0xFFFF; }, rztest::kEventWaitMs));
    m_sim->ClearMessages();
    m_windows.LoadNewestScreenPosition(m_dlg);
    EXPECT_EQ(video->GetSplit(), 1);
    EXPECT_EQ(video->GetTileChannel(0), 5);
    EXPECT_TRUE(WaitFor([&] { return !LiveMasks().empty() && LiveMasks().back() == 0x002E; }, rztest::kEventWaitMs));

    // A newest record that does not fit (split code 99) applies nothing and
    // is not rewritten.
    ClickButton(328);
    std::vector<std::uint8_t> bytes = imgtest::ReadAll(File().GetPath());
    ASSERT_EQ(File().Read(&saved), 2);
    StoreLE32(bytes.data() + 8 + 340 * saved[0].slot + 260, 99);
    imgtest::WriteAll(File().GetPath(), bytes);
    m_windows.LoadNewestScreenPosition(m_dlg);
    EXPECT_EQ(video->GetSplit(), 14);
    EXPECT_EQ(imgtest::ReadAll(File().GetPath()), bytes);
}
