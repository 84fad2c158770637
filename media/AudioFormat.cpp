/*
 * Keeps the PCM format's derived fields in step with its setters, and allocates, wraps and frees
 * the byte buffer according to its ownership flag.
 */
#include "media/AudioFormat.h"

#include <new>

void CWaveFormat::SetBitsPerSample(WORD bits)
{
    m_wBitsPerSample = bits;
    Recompute();
}

void CWaveFormat::SetSamplesPerSec(DWORD rate)
{
    m_nSamplesPerSec = rate;
    Recompute();
}

void CWaveFormat::SetChannels(WORD channels)
{
    m_nChannels = channels;
    Recompute();
}

void CWaveFormat::Recompute()
{
    // Integer division: 2 channels of 16 bits give block align 4 and, at 8000 samples a second,
    // 32000 bytes a second.
    m_nBlockAlign = static_cast<WORD>(m_nChannels * (m_wBitsPerSample / 8));
    m_nAvgBytesPerSec = m_nSamplesPerSec * m_nBlockAlign;
}

CByteBuffer::CByteBuffer(int size, BYTE owns) : m_bOwns(owns)
{
    if (size <= 0)
        return;
    m_pData = new (std::nothrow) BYTE[static_cast<size_t>(size)];
    if (m_pData)
        m_nSize = size;
}

CByteBuffer::CByteBuffer(BYTE* data, int size) : m_pData(data), m_nSize(data && size > 0 ? size : 0), m_bOwns(0) {}

CByteBuffer::~CByteBuffer()
{
    if (m_bOwns == 1)
        delete[] m_pData;
}
