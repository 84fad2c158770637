// The PCM format of the audio path and the byte buffer that carries recorded
// sound from the capture side to the microphone sender.
#pragma once

#include <cstddef>

#include "platform/sys/WinTypes.h"

constexpr WORD WAVE_FORMAT_PCM = 1;

// 1 channel, 8000 samples a second, 16 bits a sample unless set otherwise.
class CWaveFormat {
public:
    CWaveFormat() = default;
    virtual ~CWaveFormat() = default;

    void SetBitsPerSample(WORD bits);
    void SetSamplesPerSec(DWORD rate);
    void SetChannels(WORD channels);
    void SetBufferSamples(DWORD samples) { m_nBufferSamples = samples; }

    WORD FormatTag() const { return m_wFormatTag; }
    WORD Channels() const { return m_nChannels; }
    DWORD SamplesPerSec() const { return m_nSamplesPerSec; }
    DWORD AvgBytesPerSec() const { return m_nAvgBytesPerSec; }
    WORD BlockAlign() const { return m_nBlockAlign; }
    WORD BitsPerSample() const { return m_wBitsPerSample; }
    DWORD BufferSamples() const { return m_nBufferSamples; }
    // Bytes of one capture buffer: block align x samples per buffer.
    DWORD BufferBytes() const { return DWORD{m_nBlockAlign} * m_nBufferSamples; }

private:
    void Recompute();

    WORD m_wFormatTag = WAVE_FORMAT_PCM;
    WORD m_nChannels = 1;
    DWORD m_nSamplesPerSec = 8000;
    DWORD m_nAvgBytesPerSec = 16000;
    WORD m_nBlockAlign = 2;
    WORD m_wBitsPerSample = 16;
    DWORD m_nBufferSamples = 20;
};

// A sized byte buffer that either owns its bytes or wraps someone else's.
class CByteBuffer {
public:
    // Allocates size bytes, owned when owns is 1 (size stays 0 when the
    // allocation fails).
    CByteBuffer(int size, BYTE owns);
    // Wraps data without owning it (a null pointer gives size 0).
    CByteBuffer(BYTE* data, int size);
    virtual ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    BYTE* Data() const { return m_pData; }
    int Size() const { return m_nSize; }

private:
    BYTE* m_pData = nullptr;
    int m_nSize = 0;
    BYTE m_bOwns = 0;
};
