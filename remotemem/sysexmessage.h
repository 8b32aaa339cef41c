#pragma once
// The keyboard's system-exclusive messages, byte by byte: the one place that
// knows their layout, the byte count and the checksum. The encoder builds
// what it sends with it, the decoder checks what arrives with it, and the
// keyboard simulator uses it for both directions.
//
// Every builder returns the whole message, F0 through F7. An MPEVENT carries
// the bytes after F0 (F7 included); the readers below take that form, `data`
// with `length` bytes, as the decoder receives it.
//
// Texts go out one byte per character. A byte of 0x80 or above inside a
// system-exclusive message would end it at the keyboard, so every character
// from U+0080 on is sent as 0.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

class TemplateData;

class SysExMessage
{
public:
    using Model = std::array<unsigned char, 3>;

    static constexpr unsigned char Start = 0xF0;
    static constexpr unsigned char End = 0xF7;
    static constexpr unsigned char Manufacturer = 0x43;

    // The high nibble of the byte after the manufacturer.
    enum Kind : unsigned char {
        BulkKind = 0x00,
        ParameterChangeKind = 0x10,
        DumpRequestKind = 0x20,
        ParameterRequestKind = 0x30,
        AcknowledgementKind = 0x60,
    };

    // Address high.
    static constexpr unsigned char ParameterArea = 0x01;
    static constexpr unsigned char BulkHeaderArea = 0x0E;
    static constexpr unsigned char BulkFooterArea = 0x0F;
    static constexpr unsigned char EndMarkerArea = 0x11;

    // Address mid outside the template blocks.
    static constexpr unsigned char CurrentTemplateNumberMid = 0x20;
    static constexpr unsigned char StoreCommandMid = 0x22;
    static constexpr unsigned char BankEditFlagMid = 0x23;
    static constexpr unsigned char FirstKnobMid = 0x10;

    // Bank labels of dump requests and bulk dumps.
    static constexpr unsigned char StoredMemoryLabel = 0x60;
    static constexpr unsigned char EditBufferLabel = 0x6F;

    static constexpr int TemplateCount = 50;
    static constexpr int KnobCount = 12;
    static constexpr int BlockCount = 1 + KnobCount;
    static constexpr int TemplateBlockLength = 27;
    static constexpr int KnobBlockLength = 26;
    static constexpr int TemplateNameLength = 13;
    static constexpr int VstiNameLength = 12;
    static constexpr int RemoteNumberLength = 9;
    static constexpr int DisplayNameLength = 15;
    // Offsets inside a template block (0) and a knob block.
    static constexpr int VstiNameOffset = 13;
    static constexpr int ControlTypeOffset = 25;
    static constexpr int ReservedOffset = 26;
    static constexpr int DisplayNameOffset = 9;
    static constexpr int CcNumberOffset = 24;
    static constexpr int DisplayFormatOffset = 25;

    // Smallest `length` (bytes after F0, F7 included) of each message the
    // decoder reads; anything shorter is ignored.
    static constexpr int MinAcknowledgementLength = 4;      // 43 6n 02 F7
    static constexpr int MinParameterLength = 9;            // 43 1n m m m 01 am al F7
    static constexpr int MinBulkLength = 12;                // header, footer, end marker
    // A data block's `length` is its payload plus 43 0n m m bc bc m 01 am 00
    // before it and the checksum and F7 after it.
    static constexpr int DataBlockOverhead = 12;

    static Model transmitModel() { return {0x7F, 0x1C, 0x00}; }
    static Model receiveModel() { return {0x7F, 0x1C, 0x01}; }

    // ---- byte count and checksum ----------------------------------------
    // The two count bytes (high, low) for count bytes from m3 on.
    static std::array<unsigned char, 2> byteCount(int count);
    // The byte that makes the given bytes (each taken & 0x7F) sum to a
    // multiple of 128.
    static unsigned char checksum(const unsigned char *bytes, int count);
    // Whether a bulk message (as `data`, after F0) adds up: the bytes from
    // m3 to the checksum sum to 0 modulo 128. False for anything too short
    // to hold a checksum.
    static bool isChecksumValid(const unsigned char *data, int length);

    // ---- characters -------------------------------------------------------
    // One character as the keyboard's byte: its code below 0x80, else 0.
    static unsigned char characterByte(QChar c);
    // A text field: one byte per character, cut to length, blanks after the
    // text.
    static QByteArray textField(const QString &text, int length);

    // ---- messages (F0 ... F7) ----------------------------------------------
    // A parameter change of the template area (address high 0x01) or of a
    // bank-level address, with any number of data bytes (none: the store
    // command's form).
    static QByteArray parameterChange(const Model &model, unsigned char mid, unsigned char low,
                                      const QByteArray &dataBytes, int device = 0);
    static QByteArray parameterRequest(const Model &model, unsigned char mid, unsigned char low);
    static QByteArray dumpRequest(const Model &model, unsigned char label, unsigned char templateNumber);
    static QByteArray storeCommand(const Model &model);
    static QByteArray bulkHeader(const Model &model, unsigned char label,
                                 unsigned char templateNumber, int device = 0);
    static QByteArray bulkFooter(const Model &model, unsigned char label,
                                 unsigned char templateNumber, int device = 0);
    // A data block: address mid 0x00 (template block) or 0x10 + k (knob k).
    static QByteArray dataBlock(const Model &model, unsigned char mid, const QByteArray &payload,
                                int device = 0);
    static QByteArray endMarker(const Model &model);
    static QByteArray acknowledgement(int device = 0);

    // ---- template payloads ------------------------------------------------
    // Block 0: template name, plug-in name, control type, the reserved 0.
    static QByteArray templateBlockPayload(const QString &templateName, const QString &vstiName,
                                           int controlType);
    // A knob block: remote number, display name, CC number, display format.
    static QByteArray knobBlockPayload(const QString &remoteNumber, const QString &displayName,
                                       int ccNumber, int displayFormat);
    // The 13 block payloads of a template, block 0 first.
    static QList<QByteArray> templatePayloads(const TemplateData &data);
    // The address mid of block i (0 for block 0, 0x10 + k for knob block k + 1).
    static unsigned char blockMid(int block) { return block == 0 ? 0x00 : FirstKnobMid + block - 1; }
    // Header, the 13 blocks, footer.
    static QList<QByteArray> templateDump(const Model &model, unsigned char label,
                                          unsigned char templateNumber,
                                          const QList<QByteArray> &payloads, int device = 0);

    // ---- reading -----------------------------------------------------------
    // Whether the model triple stands where a parameter change has it
    // (offsets 3 to 5) or where a bulk message has it (3, 4, 7). `data` is
    // the part after F0; too short gives false.
    static bool hasParameterModel(const unsigned char *data, int length, const Model &model);
    static bool hasBulkModel(const unsigned char *data, int length, const Model &model);
};
