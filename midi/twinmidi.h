#pragma once
// The transport on the winmm interface (platform/winmidi.h).
//
// Input: the driver callback only copies a 12-byte record of each driver
// message into a ring and wakes the push thread, which drains the ring, hands
// system-exclusive buffers back to the driver and runs the parser; so the
// reader sees every event on the push thread. Output is synchronous on the
// caller's thread: short messages at once, system exclusive in chunks of at
// most 4096 bytes at least 100 ms apart.
//
// Ring thresholds: a short message is queued only while 7,704 bytes (642
// records) are free, which keeps room for all 640 input buffers to come back;
// buffer records need 12 free bytes.

#include "midi/tmiditransport.h"
#include "platform/winmidi.h"

class CircularBuffer;

class TWinMIDI : public TMIDITransport
{
    Q_OBJECT

public:
    static constexpr int kInputHeaderCount = 640;
    static constexpr int kOutputHeaderCount = 8;
    static constexpr int kBufferSize = 4096;
    static constexpr int kRecordSize = 12;
    static constexpr int kRingCapacity = 960 * kRecordSize; // 11,520 bytes
    static constexpr int kShortMessageRoom = 7704;
    static constexpr DWORD kChunkGapMs = 100;

    // Input filter flags of openInput.
    static constexpr int kDropSysEx = 0x1;
    static constexpr int kDropShortMessages = 0x6; // either bit drops them

    explicit TWinMIDI(QObject *parent = nullptr);
    ~TWinMIDI() override;

    bool openInput(DWORD portNumber, TMIDIReaderRefConInterface *reader, int flags) override;
    void closeInput() override;
    bool openOutput(DWORD portNumber) override;
    void closeOutput() override;
    bool send(int length, const unsigned char *bytes, unsigned char status) override;
    // Drains the ring (the arguments are not used); 1 when it met the stop
    // record, else 0.
    int processInput(int length, const char *bytes) override;

private:
    static void inputCallback(void *handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                              DWORD_PTR param2);
    static void outputCallback(void *handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                               DWORD_PTR param2);
    bool longSend(int length, const unsigned char *bytes, unsigned char status);
    bool sendChunk(int n, const unsigned char *bytes, unsigned char status, bool wait);
    void returnInputBuffer(MIDIHDR *header);

    int m_inputFlags = 0;
    MIDIHDR *m_inHeaders = nullptr;
    char *m_inData = nullptr;
    MIDIHDR *m_outHeaders = nullptr;
    char *m_outData = nullptr;
    HMIDIIN m_inHandle = nullptr;
    HMIDIOUT m_outHandle = nullptr;
    bool m_accepting = false; // guarded by the ring's mutex
    CircularBuffer *m_ring = nullptr;
    HANDLE m_outputEvent = nullptr;
};
