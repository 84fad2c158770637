// The cell grids of the record setup pages and of the log views: the motion
// area grid over a still camera picture (11 x 9 cells of 33 x 32 pixels) and
// the week grid (7 day columns by 24 hour rows of 50 x 15 pixels).
//
// A control does not know its page: it reads and writes cell values through
// a byte array that its owner hands over with its length, at the address
// that its own formula gives for a cell's rectangle. An address outside the
// array is neither read nor written.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QRubberBand>

#include "platform/sys/Resource.h"
#include "platform/win/Controls.h"

// One cell: its rectangle in the control's client pixels and its value
// (motion: 0 off, 1 on; schedule: a profile number 0-8, or 0/1).
class CGridCell {
public:
    CGridCell() = default;
    CGridCell(const RECT& rc, int value) : m_rcCell(rc), m_nValue(value) {}
    virtual ~CGridCell() = default;

    RECT m_rcCell{0, 0, 10, 10};
    int m_nValue = 0;
};

class QPainter;

// What both grids share: the cell list, the owner's byte array and the
// rubber band of a drag.
class CGridCtrlBase : public CStatic {
public:
    ~CGridCtrlBase() override;

    // The owner's cell values: `size` bytes at `values` (null: none).
    void SetGrid(BYTE* values, size_t size);
    // Or a writer that stores byte `index` (below `size`) where the owner
    // keeps it; the record setup pages write through the image's accessors.
    using CellWriter = std::function<void(size_t index, BYTE value)>;
    void SetGridWriter(CellWriter writer, size_t size);
    BYTE* GetGrid() const { return m_pGrid; }
    size_t GetGridSize() const { return m_nGridSize; }

    // Appends a cell of value 0 with that rectangle.
    void AddCell(int left, int top, int right, int bottom);
    // Deletes every cell and repaints; TRUE.
    BOOL RemoveAllCells();
    int GetCellCount() const { return static_cast<int>(m_cells.size()); }
    const CGridCell* GetCell(int i) const { return m_cells.at(static_cast<size_t>(i)).get(); }

    // Writes nValue to the cell's byte; FALSE when the cell's address lies
    // outside the array (nothing written). The cell's own value is not
    // changed: the callers set it first.
    BOOL WriteCell(CGridCell* cell, BYTE nValue);
    // The byte index of a cell by the control's formula; -1 outside the array.
    virtual long long CellAddress(const RECT& rc) const = 0;

    // 1: the mouse is ignored.
    BYTE m_bReadOnly = 0;

    // The first cell containing the point (null: none), and every cell that
    // a band touches (right and bottom exclusive, like the cells).
    CGridCell* CellAt(CPoint p) const;
    std::vector<CGridCell*> CellsTouching(const RECT& band) const;

protected:
    // Sets every cell with that rectangle to the value, writes it and
    // repaints without erasing.
    void SetCellsWithRect(const RECT& rc, int value);
    // Every cell gets the value, written.
    void SetAllCells(int value);
    long long Checked(long long index) const;

    // Editing: a press starts a band; a release without a move is a click
    // on the press point, with a move a band from the press point to the
    // release point, both ends included.
    void BeginTrack(CPoint p);
    void MoveTrack(CPoint p);
    void EndTrack(CPoint p);
    void CancelTrack();
    virtual void OnClickCell(CGridCell* cell) = 0;
    virtual void OnBandCells(const std::vector<CGridCell*>& cells) = 0;
    void OnMouseMove(UINT flags, CPoint point);
    // A grid takes the mouse whatever its static style says; a read-only
    // one ignores it in its handlers.
    LRESULT OnNcHitTest(CPoint) { return HTCLIENT; }

    std::vector<std::unique_ptr<CGridCell>> m_cells; // in the order of adding
    BYTE* m_pGrid = nullptr;
    size_t m_nGridSize = 0;
    CellWriter m_writer;

    bool m_bTracking = false;
    bool m_bMoved = false;
    CPoint m_ptAnchor;
    QPointer<QRubberBand> m_pBand; // a child of the control's widget
};

class CMotionGridCtrl : public CGridCtrlBase {
public:
    static constexpr int kMaxPictureWidth = 1920;
    static constexpr int kMaxPictureHeight = 1088;
    static constexpr size_t kPictureBytes = size_t{kMaxPictureWidth} * kMaxPictureHeight * 3;

    CMotionGridCtrl();
    ~CMotionGridCtrl() override;

    // Bitmap 2320 (the empty grid) and 2321 (an "on" cell without picture)
    // from the resource module.
    void LoadBitmaps(HINSTANCE hRes);

    // Delivers a picture: nWidth x nHeight pixels of 24-bit rows, bottom row
    // first, bytes blue, green, red. Keeps a copy and a tinted copy and does
    // nothing else: it runs under the decoder's lock. A picture whose width
    // or height is 0 or negative, or whose bytes would pass the 1920 x 1088
    // buffers, is refused: FALSE, nothing copied, the old picture stays.
    // The deliverer sets m_bHasPicture afterwards.
    BOOL SetPicture(void* pOwner, const BYTE* pPixels, BYTE nFlag, int nWidth, int nHeight);

    // Every cell with that rectangle gets 1 / 0, written to its byte.
    void SetCellOn(const RECT& rc);
    void SetCellOff(const RECT& rc);
    // Every cell gets 1 / 0, written.
    void SelectAll();
    void ClearAll();

    // Byte of a cell: (camera x 9 + top / 32) x 11 + left / 33.
    long long CellAddress(const RECT& rc) const override;

    int m_nCamera = 0;
    // 1: a picture was delivered since the owner last cleared it.
    BYTE m_bHasPicture = 0;

    int GetPictureWidth() const { return m_nPicWidth; }
    int GetPictureHeight() const { return m_nPicHeight; }
    const BYTE* GetPicture() const { return m_pPicture.data(); }
    const BYTE* GetTinted() const { return m_pTinted.data(); }

    // The yellowish light of an "on" cell: blue - 80, green + 80, red + 80,
    // each held within 0-255, over every whole pixel of `size` bytes.
    static void Tint(BYTE* bgr, size_t size);
    // The same from `src` into `dst` (a byte of an unfinished last pixel is
    // copied as it is).
    static void TintCopy(BYTE* dst, const BYTE* src, size_t size);

    // Draws the grid as it paints (picture or bitmaps, on cells, frames)
    // into a client area of that size.
    void PaintTo(QPainter& p, const QSize& client);

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnClickCell(CGridCell* cell) override;
    void OnBandCells(const std::vector<CGridCell*>& cells) override;
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_bmpGrid;
    CBitmap m_bmpOn;
    int m_nPicWidth = 0;
    int m_nPicHeight = 0;
    // Both allocated once at the largest picture size.
    std::vector<BYTE> m_pPicture;
    std::vector<BYTE> m_pTinted;
    // The two pictures turned top-down and cut to the client size, made at
    // the first paint after a delivery.
    QImage m_imgPicture;
    QImage m_imgTinted;
    bool m_bFlipPending = false;
    void* m_pOwner = nullptr;
    BYTE m_nFlag = 0;
};

class CScheduleGridCtrl : public CGridCtrlBase {
public:
    static constexpr int kValues = 9;

    // Profile mode (bProfiles not 0): bitmaps 1772-1780 for values 0-8.
    // Plain mode: 1771 for 0 and 1770 for 1. Slot 0 is also the background.
    void LoadBitmaps(HINSTANCE hRes, int bProfiles);

    // Every cell with that rectangle gets nValue; its low byte is written.
    void SetCellValue(const RECT& rc, int nValue);
    // Every cell gets m_nProfile (plain mode: 1) / 0, written.
    void FillAll();
    void ClearAll();

    // Byte of a cell: (left / 50) x 24 + top / 15.
    long long CellAddress(const RECT& rc) const override;

    // The value that editing paints in profile mode.
    int m_nProfile = 0;
    int m_bProfiles = 0;

    const CBitmap& GetValueBitmap(int v) const { return m_bmpValue[v]; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnClickCell(CGridCell* cell) override;
    void OnBandCells(const std::vector<CGridCell*>& cells) override;
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_bmpValue[kValues];
};

// Where a motion grid gets a camera's current picture: the main window's
// decoded live or playback picture. It delivers with SetPicture and then
// sets m_bHasPicture; with no picture for the channel it does nothing.
class IChannelPictureSource {
public:
    virtual ~IChannelPictureSource() = default;
    virtual BOOL GrabChannelPicture(CMotionGridCtrl* grid, int channel) = 0;
};
