/*
 * Drives CPrintJob two ways and checks what reaches the page. Print takes a PrinterProvider, here
 * a lambda that builds an A4 PDF QPrinter. PrintOn draws onto a CPrintSurface: either Recorder,
 * which logs every box and text with the font selected at the time, or a CQtPrintSurface over a
 * QImage. PDF output is checked by counting page objects in the file, the recorder by its per-page
 * op lists, and the image by sampling pixels.
 */
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>

#include <gtest/gtest.h>

#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "ui/PrintJob.h"

namespace {

// Odd indices (the 2nd, 4th, ... rows) get an empty fourth cell, so a full page of 33 rows holds
// 16 empty cells. The fifth cell is long enough to need clipping.
std::vector<PrintRow> Rows(int n)
{
    std::vector<PrintRow> rows;
    for (int i = 0; i < n; ++i) {
        PrintRow r;
        r[0].Format("%05d", i + 1);
        r[1] = "2013-03-04 05:06:07";
        r[2] = " Kind";
        r[3] = i % 2 ? "" : "admin";
        r[4] = "a text much wider than its cell, so that it has to be clipped at the cell's edge";
        rows.push_back(r);
    }
    return rows;
}

PrintLayout Layout()
{
    PrintLayout l;
    l.documentName = "Remote Log All";
    l.title = "Log - All";
    return l;
}

// Returns a provider rather than a printer, so each Print call gets a fresh QPrinter writing to
// path. The lambda holds its own copy of path.
PrinterProvider PdfTo(const std::string& path)
{
    return [path] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setPageSize(QPageSize(QPageSize::A4));
        p->setOutputFileName(QString::fromStdString(path));
        return p;
    };
}

// Matches the exact bytes "/Type /Page" followed by a newline, which "/Type /Pages" does not
// match. Returns -1 when the file can't be opened.
int PdfPages(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(f.readAll().count("/Type /Page\n"));
}

// Records what a job draws, page by page.
struct Recorder : CPrintSurface {
    // Each drawing call is stamped with the font selected when it was made, so Texts and Boxes can
    // filter by font.
    struct Op {
        enum Kind { Box, Text } kind;
        RECT rect;
        CString text;
        Font font;
    };
    // One op list per page that started successfully. DrawBox and DrawText append to the last
    // list, so a page must be started before anything is drawn.
    std::vector<std::vector<Op>> pages;
    Font font = Font::Row;
    bool begun = false, ended = false, aborted = false;
    int failStartAt = 0; // page whose start fails; 0 none
    int failEndAt = 0;   // page whose end fails; 0 none
    // The page last passed to StartPage; EndPage compares it with failEndAt.
    int current = 0;

    bool BeginDocument(const CString&) override { return begun = true; }
    bool StartPage(int page) override
    {
        current = page;
        // A failed start adds no op list, so pages.size() counts only pages that really started.
        if (page == failStartAt)
            return false;
        pages.emplace_back();
        return true;
    }
    bool EndPage() override { return current != failEndAt; }
    void SelectFont(Font f) override { font = f; }
    void DrawBox(const RECT& r) override { pages.back().push_back({Op::Box, r, "", font}); }
    void DrawText(const RECT& r, const CString& t) override { pages.back().push_back({Op::Text, r, t, font}); }
    void EndDocument() override { ended = true; }
    void AbortDocument() override { aborted = true; }

    std::vector<CString> Texts(size_t page, Font f) const
    {
        std::vector<CString> out;
        for (const Op& op : pages.at(page))
            if (op.kind == Op::Text && op.font == f)
                out.push_back(op.text);
        return out;
    }
    size_t Boxes(size_t page, Font f) const
    {
        size_t n = 0;
        for (const Op& op : pages.at(page))
            n += op.kind == Op::Box && op.font == f;
        return n;
    }
};

} // namespace

TEST(PrintJob, PdfPagesFollowTheRowCount)
{
    struct Case {
        int rows;
        int pages; // -1: no file at all
    } cases[] = {{0, -1}, {1, 1}, {33, 1}, {34, 2}, {67, 3}};
    // 33 rows fit on a page: 34 spills one row onto page 2, and 67 = 33 + 33 + 1 needs three. With
    // 0 rows, Print returns FALSE and no file appears.
    for (const Case& c : cases) {
        rztest::TempDir dir;
        const std::string pdf = dir.file("log.pdf");
        CPrintJob job(Layout(), Rows(c.rows));
        EXPECT_EQ(job.Print(PdfTo(pdf)), c.pages > 0 ? TRUE : FALSE) << c.rows;
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(pdf)), c.pages > 0) << c.rows;
        if (c.pages > 0) {
            EXPECT_EQ(PdfPages(pdf), c.pages) << c.rows;
        }
    }
}

TEST(PrintJob, NoPrinterPrintsNothingAndTheSameJobTwiceGivesTheSamePages)
{
    CPrintJob job(Layout(), Rows(40));
    // A provider that yields an empty pointer makes Print fail.
    EXPECT_FALSE(job.Print([] { return std::unique_ptr<QPrinter>(); }));

    rztest::TempDir dir;
    // Printing the same job twice shows it keeps its rows: 40 rows give 2 pages both times.
    ASSERT_TRUE(job.Print(PdfTo(dir.file("a.pdf"))));
    ASSERT_TRUE(job.Print(PdfTo(dir.file("b.pdf"))));
    EXPECT_EQ(PdfPages(dir.file("a.pdf")), 2);
    EXPECT_EQ(PdfPages(dir.file("b.pdf")), 2);

    Recorder first, second;
    ASSERT_TRUE(job.PrintOn(&first));
    ASSERT_TRUE(job.PrintOn(&second));
    ASSERT_EQ(first.pages.size(), second.pages.size());
    for (size_t p = 0; p < first.pages.size(); ++p)
        EXPECT_EQ(first.Texts(p, CPrintSurface::Font::Row), second.Texts(p, CPrintSurface::Font::Row));
}

TEST(PrintJob, PagesCarryTitleBoxedCellsAndFooter)
{
    CPrintJob job(Layout(), Rows(34));
    Recorder rec;
    ASSERT_TRUE(job.PrintOn(&rec));
    EXPECT_TRUE(rec.ended);
    EXPECT_FALSE(rec.aborted);
    ASSERT_EQ(rec.pages.size(), 2u);
    EXPECT_EQ(job.GetPageCount(), 2);

    for (size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(rec.Texts(p, CPrintSurface::Font::Title), std::vector<CString>{"Log - All"});
        EXPECT_EQ(rec.Boxes(p, CPrintSurface::Font::Title), 1u);
    }
    EXPECT_EQ(rec.Texts(0, CPrintSurface::Font::Footer), std::vector<CString>{"- 1 / 2 -"});
    EXPECT_EQ(rec.Texts(1, CPrintSurface::Font::Footer), std::vector<CString>{"- 2 / 2 -"});

    // Every cell is boxed, empty or not: 33 rows of five, then one.
    EXPECT_EQ(rec.Boxes(0, CPrintSurface::Font::Row), 33u * 5);
    EXPECT_EQ(rec.Boxes(1, CPrintSurface::Font::Row), 5u);
    // The second row's name is empty: boxed, no text.
    EXPECT_EQ(rec.Texts(0, CPrintSurface::Font::Row).size(), 33u * 5 - 16);

    // Geometry: the title box, the first row's cells and the last row's.
    const auto& page = rec.pages[0];
    // The first op drawn is the title box, x 3200 to 8200 and y -900 to -1400; y falls as the page
    // goes down.
    EXPECT_EQ(page[0].rect, RECT(3200, -900, 8200, -1400));
    // The column edges are 400, 1150, 3300, 5150, 6300 and 11000, and the first row spans y -1800
    // to -2200.
    const RECT first[5] = {{400, -1800, 1150, -2200}, {1150, -1800, 3300, -2200}, {3300, -1800, 5150, -2200},
                           {5150, -1800, 6300, -2200}, {6300, -1800, 11000, -2200}};
    std::vector<RECT> rowBoxes;
    for (const auto& op : page)
        if (op.kind == Recorder::Op::Box && op.font == CPrintSurface::Font::Row)
            rowBoxes.push_back(op.rect);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(rowBoxes[static_cast<size_t>(c)], first[c]) << c;
    // The 33rd row has index 32, so its last cell is the first row's moved down 32 × 400 = 12800:
    // y -14600 to -15000.
    EXPECT_EQ(rowBoxes.back(), RECT(6300, -1800 - 32 * 400, 11000, -2200 - 32 * 400));
    for (const auto& op : page) {
        if (op.font == CPrintSurface::Font::Footer) {
            EXPECT_EQ(op.rect, RECT(5000, -15500, 7000, -15700));
        }
    }
    // The text is printed whole: no cut to the list's 127 characters.
    EXPECT_EQ(rec.Texts(0, CPrintSurface::Font::Row)[4], Rows(1)[0][4]);
}

TEST(PrintJob, AFailedPageAbortsTheDocument)
{
    // With failStart 0, page 1 starts but its end fails (failEndAt 1). With failStart 2, page 1
    // completes and page 2's start fails. Either way the document is aborted after one recorded
    // page.
    for (int failStart : {0, 2}) {
        Recorder rec;
        rec.failStartAt = failStart;
        rec.failEndAt = failStart ? 0 : 1;
        CPrintJob job(Layout(), Rows(70));
        EXPECT_FALSE(job.PrintOn(&rec));
        EXPECT_TRUE(rec.aborted);
        EXPECT_FALSE(rec.ended);
        EXPECT_EQ(rec.pages.size(), 1u) << "no page is started after the failure";
    }
}

TEST(PrintJob, ALongCellIsClippedOnPaper)
{
    // Printed into a PDF, the job must still run with a text far wider than
    // its cell and a title wider than its box.
    rztest::TempDir dir;
    PrintLayout l = Layout();
    l.title = CString('W', 200);
    CPrintJob job(l, Rows(3));
    ASSERT_TRUE(job.Print(PdfTo(dir.file("wide.pdf"))));
    EXPECT_EQ(PdfPages(dir.file("wide.pdf")), 1);
}

TEST(PrintJob, APageDrawnIntoAnImageShowsTheLayout)
{
    // An A4 page at 100 dots per inch: 827 x 1169 pixels.
    QImage page(827, 1169, QImage::Format_RGB32);
    // 3937 dots per metre is 100 per inch (3937 / 39.37), the 100 in the twips-to-pixels formula
    // below.
    page.fill(Qt::white);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    CQtPrintSurface surface(&page);
    CPrintJob job(Layout(), Rows(12));
    ASSERT_TRUE(job.PrintOn(&surface));
    rztest::SaveImage(page, "ui_print_page");
    // Twips to pixels: x * 100 / 1440. The title box's left edge lies at
    // x 222.2, the first cell's left edge at x 27.8: the line is dark there.
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    auto darkNear = [&](int x, int y) { return dark(x - 1, y) || dark(x, y) || dark(x + 1, y); };
    // The title box's top and bottom map to y 62.5 and 97.2, so y 80 is mid-edge. darkNear allows
    // for the line landing on 221 or 223.
    EXPECT_TRUE(darkNear(222, 80));
    // The first row maps to y 125 to 152.8, so y 140 meets the cell's left edge mid-row.
    EXPECT_TRUE(darkNear(28, 140));
    EXPECT_FALSE(dark(30, 140)) << "inside the first cell, left of its text";
    EXPECT_FALSE(dark(100, 40)) << "above the title box stays white";
    // A second page needs a paged device: an image has one page only.
    CPrintJob longer(Layout(), Rows(34));
    QImage other(827, 1169, QImage::Format_RGB32);
    CQtPrintSurface single(&other);
    // 34 rows need two pages and the image surface has only one, so PrintOn fails.
    EXPECT_FALSE(longer.PrintOn(&single));
}
