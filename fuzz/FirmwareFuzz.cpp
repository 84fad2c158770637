// libFuzzer entry: an arbitrary file image through the firmware file judge.
// The recorder's 20 module names are fixed; their versions come from the
// input's first 80 bytes when it starts with 'V', else from a fixed table.
// Built with RZ_FW_FUZZ_SEEDS it is instead a program that writes one seed
// of each header kind into a folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sys/ByteOrder.h"
#include "session/FirmwareFile.h"

namespace {

// Builds the recorder's module table: seven names in the first rows, row 19 filled with 'Z' to the
// full name size, every version 0x50000000, and the row layout the caller picks, so any image
// judged newer must carry a version above 0x50000000.
FwRecorderModules FixedRecorder(bool sixRows)
{
    FwRecorderModules r;
    const char* names[] = {"Boot", "Kernel", "Rootfs", "App", "Front", "Web", "Logo"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        std::strncpy(r.names[i], names[i], kFwNameSize);
    std::memset(r.names[19], 'Z', kFwNameSize);  // an unterminated entry
    for (size_t i = 0; i < kFwModuleCount; ++i)
        r.versions[i] = 0x50000000u;
    r.sixRows = sixRows;
    return r;
}

// Stops at `size`, so row 19, which has no zero byte, gives kFwNameSize instead of a read past the
// row.
size_t NameLength(const BYTE* p, size_t size)
{
    size_t n = 0;
    while (n < size && p[n] != 0)
        ++n;
    return n;
}

} // namespace

#ifndef RZ_FW_FUZZ_SEEDS

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input's last byte picks the row layout (odd means six rows), so both layouts are reached
    // without spending a leading byte.
    FwRecorderModules rec = FixedRecorder(size > 0 && (data[size - 1] & 1));
    // 81 bytes is the 'V' plus 20 big-endian versions of 4 bytes each; bytes 1 to 4 reading 60 00
    // 00 00 set module 0 to 0x60000000, and the rest of the input is the file image.
    if (size >= 81 && data[0] == 'V') {
        for (size_t i = 0; i < kFwModuleCount; ++i)
            rec.versions[i] = LoadBE32(data + 1 + 4 * i);
        data += 81;
        size -= 81;
    }
    // Zero-filled, so an image shorter than the head leaves zeros after it, and one shorter than
    // the tail gives an all-zero tail while its true size still goes to the judge.
    BYTE head[kFwHeadSize] = {};
    BYTE tail[kFwTailSize] = {};
    if (size > 0)
        std::memcpy(head, data, size < kFwHeadSize ? size : kFwHeadSize);
    if (size >= kFwTailSize)
        std::memcpy(tail, data + size - kFwTailSize, kFwTailSize);
    const FwJudgement j = JudgeFirmwareFile(head, tail, size, rec);
    if (j.verdict != FwVerdict::Candidate)
        return 0;

    // A file is only ever taken for a module the recorder names, with a
    // version newer than the recorder's, into the row of that module.
    if (j.type < 0 || j.type >= static_cast<int>(kFwModuleCount))
        std::abort();
    // An empty name means the row names no module, which a Candidate must never have.
    const size_t nameLength = NameLength(reinterpret_cast<const BYTE*>(rec.names[j.type]), kFwNameSize);
    if (nameLength == 0)
        std::abort();
    if (j.version <= rec.versions[j.type])
        std::abort();
    // The chosen row must map back to the same module under the same layout.
    if (j.slot < 0 || GetIdxToType(j.slot, rec.sixRows) != j.type)
        std::abort();
    // The request carries the version big-endian at bytes 4 to 7 and the module type at byte 16.
    if (LoadBE32(j.request.data() + 4) != j.version || j.request[16] != j.type)
        std::abort();
    // Finds where the judge must have read the name: after the 'V' of "VBoot" at offset 3 or 67
    // for module 0, at 32 bytes into the tail when the image starts with the trailer seed's four
    // bytes, else 32 bytes into the head.
    const BYTE* name = j.type == 0 && std::memcmp(head + 3, "VBoot", 5) == 0   ? head + 4
                       : j.type == 0 && std::memcmp(head + 67, "VBoot", 5) == 0 ? head + 68
                       : std::memcmp(head, "\x19\x04\x00\xEA", 4) == 0           ? tail + 32
                                                                                  : head + 32;
    if (std::memcmp(name, rec.names[j.type], nameLength) != 0)
        std::abort();
    if (size >= kFwMaxFileSize)
        std::abort();
    return 0;
}

#else

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Exits with status 1 when the file can't be opened.
void WriteSeed(const std::string& folder, const char* name, const std::vector<BYTE>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The version goes big-endian at byte 8 and the name at byte 32; the zero fill after the name ends
// it.
std::vector<BYTE> ImageHeader(const char* name, DWORD version)
{
    std::vector<BYTE> h(kFwImageHeaderSize, 0);
    StoreBE32(h.data() + 8, version);
    std::memcpy(h.data() + 32, name, std::strlen(name));
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const char* time = "(Mar 05 2014 - 10:20:30)";

    // 300 spaces with "VBoot" and its zero at offset 3 and the build time at 20; the next seed
    // puts them at 67 and 90, the other text place the entry checks.
    std::vector<BYTE> text3(300, 0x20);
    std::memcpy(text3.data() + 3, "VBoot\0", 6);
    std::memcpy(text3.data() + 20, time, std::strlen(time));
    WriteSeed(folder, "text-at-3", text3);

    std::vector<BYTE> text67(300, 0x20);
    std::memcpy(text67.data() + 67, "VBoot\0", 6);
    std::memcpy(text67.data() + 90, time, std::strlen(time));
    WriteSeed(folder, "text-at-67", text67);

    // Version 0x60000000 is above the fixed 0x50000000, so the App row takes it; the 0x5A padding
    // makes the file 600 bytes.
    std::vector<BYTE> first = ImageHeader("App", 0x60000000);
    first.resize(600, 0x5A);
    WriteSeed(folder, "image-first", first);

    std::vector<BYTE> trailer(600, 0x6B);
    trailer[0] = 0x19;
    trailer[1] = 0x04;
    trailer[2] = 0x00;
    trailer[3] = 0xEA;
    // The header goes after the 600 bytes, at the file's end, where the tail copy picks it up.
    const std::vector<BYTE> h = ImageHeader("Front", 0x60000000);
    trailer.insert(trailer.end(), h.begin(), h.end());
    WriteSeed(folder, "image-trailer", trailer);

    // Each seed must be taken, or the corpus starts nowhere useful.
    const FwRecorderModules rec = FixedRecorder(true);
    // Each seed is cut into head and tail just as the fuzz entry cuts an input without the 'V'
    // prefix, and judged against the six-row layout.
    for (const std::vector<BYTE>* seed : {&text3, &text67, &first, &trailer}) {
        BYTE head[kFwHeadSize] = {};
        BYTE tail[kFwTailSize] = {};
        std::memcpy(head, seed->data(), seed->size() < kFwHeadSize ? seed->size() : kFwHeadSize);
        std::memcpy(tail, seed->data() + seed->size() - kFwTailSize, kFwTailSize);
        if (JudgeFirmwareFile(head, tail, seed->size(), rec).verdict != FwVerdict::Candidate) {
            std::fprintf(stderr, "a seed is not taken\n");
            return 1;
        }
    }
    return 0;
}

#endif
