// libFuzzer target: random input, cut into chunks as the MIDI driver hands
// them over, runs through the input parser into the SysEx decoder, which
// writes into a real RemoteMemAPI. Any read past a message, crash or
// undefined behaviour is a finding.
//
// Input format, repeated: a length byte n, then n bytes fed to the parser as
// one chunk; n = 0 is a short-message record made of the next 4 bytes. The
// first byte chooses the decoder's set-up (bit 0: with a log of requested
// dumps, which then holds (label, template) from the second byte).

#include "midi/mpevent.h"
#include "midi/tmiditransport.h"
#include "remotemem/dumprequestlog.h"
#include "remotemem/messagedecoder.h"
#include "remotemem/parameteraddressmap.h"
#include "remotemem/remotememapi.h"
#include "remotemem/sysexmessage.h"


#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The parser of a transport with nothing underneath; what it parses goes
// straight to the decoder.
class ParserUnderTest : public TMIDITransport, public TMIDIReaderRefConInterface
{
public:
    explicit ParserUnderTest(MessageDecoder *decoder) : m_decoder(decoder) { m_reader = this; }

    bool openInput(DWORD, TMIDIReaderRefConInterface *, int) override { return false; }
    void closeInput() override {}
    bool openOutput(DWORD) override { return false; }
    void closeOutput() override {}
    bool send(int, const unsigned char *, unsigned char) override { return false; }

    void onEvent(MPEVENT *event) override { m_decoder->processMessage(event); }
    void shortRecord(DWORD packed) { parseShortRecord(packed); }

private:
    MessageDecoder *m_decoder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static RemoteMemAPI memory;
    static const ParameterAddressMap map;

    if (size < 2)
        return 0;
    std::shared_ptr<DumpRequestLog> requests;
    if (data[0] & 1) {
        requests = std::make_shared<DumpRequestLog>();
        requests->sent(SysExMessage::StoredMemoryLabel, data[1] % 64);
        requests->sent(SysExMessage::EditBufferLabel, data[1] % 64);
    }
    MessageDecoder decoder(&map, SysExMessage::receiveModel(), 5, &memory,
                           MessageDecoder::DefaultFlags, requests);
    for (int i = 0; i < (data[0] >> 1 & 3); ++i) {
        decoder.expectDumpReply();
        decoder.expectAcknowledgement();
    }
    memory.startBulkReceive(true); // no encoder: only switches bulk reception on
    memory.setBulkReceiveActive(data[0] & 8);
    memory.setBulkTransmitActive(data[0] & 16);
    memory.setOnline(data[0] & 32);

    {
        ParserUnderTest parser(&decoder);
        size_t i = 2;
        while (i < size) {
            const size_t n = data[i++];
            if (n == 0) {
                if (size - i < 4)
                    break;
                parser.shortRecord(DWORD(data[i]) | DWORD(data[i + 1]) << 8 | DWORD(data[i + 2]) << 16
                                   | DWORD(data[i + 3]) << 24);
                i += 4;
                continue;
            }
            const size_t take = n < size - i ? n : size - i;
            // A chunk of its own, exactly as long as it is.
            std::unique_ptr<char[]> chunk(new char[take]);
            memcpy(chunk.get(), data + i, take);
            parser.processInput(int(take), chunk.get());
            i += take;
        }
    }
    return 0;
}
