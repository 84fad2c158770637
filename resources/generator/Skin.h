// Draws the skin bitmaps of the manifest.
#pragma once

#include <map>
#include <set>
#include <vector>

#include <QImage>
#include <QString>

#include "Manifest.h"

class SkinPainter {
public:
    explicit SkinPainter(const std::vector<SkinEntry>& entries);

    // The finished strip of one bitmap (RGB32, width x frames wide); a null
    // image and `error()` set when it cannot be drawn.
    QImage Render(unsigned id);
    // The main window background as the bitmaps compose it (feature row or
    // system row in the top band), 928 x 727.
    QImage MainCanvas(bool systemRow);
    const QString& error() const { return m_error; }

private:
    QImage Background(const SkinEntry& e);
    bool Draw(const SkinEntry& e, QImage& strip, const QImage& back);

    std::map<unsigned, const SkinEntry*> m_entries;
    std::map<unsigned, QImage> m_done;
    std::set<unsigned> m_busy;
    QImage m_main[2];
    QString m_error;
};
