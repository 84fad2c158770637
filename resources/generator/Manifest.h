// The skin manifest and the texts table as the skin generator reads them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QString>

struct SkinEntry {
    unsigned id = 0;
    int width = 0;   // of one frame
    int height = 0;
    int frames = 1;
    QString kind;
    QString over;    // what lies behind: "-", "#rrggbb", "main@x,y", "main2@x,y", "<id>@x,y"
    std::map<QString, QString> glyph; // "key:value" tokens of the glyph column
    QString role;
    int line = 0;

    QString opt(const QString& key, const QString& fallback = QString()) const
    {
        auto it = glyph.find(key);
        return it == glyph.end() ? fallback : it->second;
    }
};

// Reads the manifest; on a malformed line sets `error` and returns false.
bool ReadManifest(const QString& path, std::vector<SkinEntry>& out, QString& error);

// Reads the texts table (comments and blank lines dropped) and returns the
// lines "number<TAB>text" as they go into the bundle; checks the numbers and
// that no number appears twice.
bool ReadTexts(const QString& path, QByteArray& out, QString& error);
