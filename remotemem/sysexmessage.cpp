/*
 * Builds and checks the keyboard's system-exclusive messages. Bulk messages go through bulkFrame,
 * which wraps m3 and a body with a two-byte count and a checksum; parameter changes, requests and
 * the store command go through parameterFrame, which has neither. A template dump takes two steps:
 * templatePayloads turns a TemplateData into 13 fixed-length payloads, and templateDump frames
 * them between a header and a footer. The readers only test length, checksum and model bytes.
 */
#include "remotemem/sysexmessage.h"

#include "remotemem/templatedata.h"

namespace {

using Model = SysExMessage::Model;

void appendModelPair(QByteArray &m, const Model &model)
{
    m.append(char(model[0]));
    m.append(char(model[1]));
}

// F0 43 0n m1 m2 <count> m3 <body> <checksum> F7: the frame every bulk
// message shares. The count and the checksum cover m3 and the body.
QByteArray bulkFrame(const Model &model, const QByteArray &body, int device)
{
    // m3 leads the counted part, so a three-byte header body counts as 4, giving count bytes 00 04
    // and a message of 12 bytes after F0.
    QByteArray counted;
    counted.reserve(body.size() + 1);
    counted.append(char(model[2]));
    counted.append(body);
    const auto count = SysExMessage::byteCount(int(counted.size()));

    QByteArray m;
    m.reserve(counted.size() + 8);
    m.append(char(SysExMessage::Start));
    m.append(char(SysExMessage::Manufacturer));
    // The low nibble carries the device number; only its low four bits are kept, so device 19 ends
    // up as 3.
    m.append(char(SysExMessage::BulkKind | (device & 0x0F)));
    appendModelPair(m, model);
    m.append(char(count[0]));
    m.append(char(count[1]));
    m.append(counted);
    // Taken over the same counted bytes, so m3 through the checksum sums to a multiple of 128.
    m.append(char(SysExMessage::checksum(reinterpret_cast<const unsigned char *>(counted.constData()),
                                         int(counted.size()))));
    m.append(char(SysExMessage::End));
    return m;
}

// F0 43 kn m1 m2 m3 <address high> <mid> <low> <data> F7.
QByteArray parameterFrame(unsigned char kind, const Model &model, unsigned char high,
                          unsigned char mid, unsigned char low, const QByteArray &dataBytes,
                          int device)
{
    QByteArray m;
    m.reserve(dataBytes.size() + 10);
    m.append(char(SysExMessage::Start));
    m.append(char(SysExMessage::Manufacturer));
    // With no data bytes the message is 9 bytes after F0; the requests below always pass device 0.
    m.append(char(kind | (device & 0x0F)));
    m.append(char(model[0]));
    m.append(char(model[1]));
    m.append(char(model[2]));
    m.append(char(high));
    m.append(char(mid));
    m.append(char(low));
    m.append(dataBytes);
    m.append(char(SysExMessage::End));
    return m;
}

QByteArray headerOrFooter(const Model &model, unsigned char area, unsigned char label,
                          unsigned char templateNumber, int device)
{
    QByteArray body;
    body.append(char(area));
    body.append(char(label));
    body.append(char(templateNumber));
    return bulkFrame(model, body, device);
}

} // namespace

// Seven bits per byte: 300 gives 2 and 44. Counts of 16384 or more lose their top bits.
std::array<unsigned char, 2> SysExMessage::byteCount(int count)
{
    return {static_cast<unsigned char>((count >> 7) & 0x7F), static_cast<unsigned char>(count & 0x7F)};
}

// Only the low seven bits count. Bytes summing to 0x85 leave 5, and 0x80 - 5 gives 0x7B; a sum
// already a multiple of 128 gives 0x80, masked to 0.
unsigned char SysExMessage::checksum(const unsigned char *bytes, int count)
{
    unsigned int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i] & 0x7F;
    return static_cast<unsigned char>((0x80 - (sum & 0x7F)) & 0x7F);
}

bool SysExMessage::isChecksumValid(const unsigned char *data, int length)
{
    // data: 43 0n m1 m2 bc bc m3 ... cs F7; m3 is index 6, the checksum
    // index length - 2. At least m3 and the checksum must be there.
    if (!data || length < 9)
        return false;
    unsigned int sum = 0;
    // The checksum byte is included in the sum, so a correct message lands on 0 modulo 128.
    for (int i = 6; i <= length - 2; ++i)
        sum += data[i] & 0x7F;
    return (sum & 0x7F) == 0;
}

unsigned char SysExMessage::characterByte(QChar c)
{
    const ushort code = c.unicode();
    // ASCII passes through; any code from 0x80 on, such as U+00E9, becomes 0.
    return code < 0x80 ? static_cast<unsigned char>(code) : 0;
}

QByteArray SysExMessage::textField(const QString &text, int length)
{
    // Starts as all blanks, so "Piano" in a 13-byte field is 5 letters and 8 spaces, and longer
    // text is cut.
    QByteArray field(length, ' ');
    const int n = qMin(length, int(text.size()));
    for (int i = 0; i < n; ++i)
        field[i] = char(characterByte(text.at(i)));
    return field;
}

QByteArray SysExMessage::parameterChange(const Model &model, unsigned char mid, unsigned char low,
                                         const QByteArray &dataBytes, int device)
{
    return parameterFrame(ParameterChangeKind, model, ParameterArea, mid, low, dataBytes, device);
}

QByteArray SysExMessage::parameterRequest(const Model &model, unsigned char mid, unsigned char low)
{
    return parameterFrame(ParameterRequestKind, model, ParameterArea, mid, low, QByteArray(), 0);
}

QByteArray SysExMessage::dumpRequest(const Model &model, unsigned char label,
                                     unsigned char templateNumber)
{
    // Header area in address high, bank label in mid, template number in low, and no data bytes.
    return parameterFrame(DumpRequestKind, model, BulkHeaderArea, label, templateNumber,
                          QByteArray(), 0);
}

QByteArray SysExMessage::storeCommand(const Model &model)
{
    return parameterChange(model, StoreCommandMid, 0x00, QByteArray());
}

QByteArray SysExMessage::bulkHeader(const Model &model, unsigned char label,
                                    unsigned char templateNumber, int device)
{
    return headerOrFooter(model, BulkHeaderArea, label, templateNumber, device);
}

QByteArray SysExMessage::bulkFooter(const Model &model, unsigned char label,
                                    unsigned char templateNumber, int device)
{
    return headerOrFooter(model, BulkFooterArea, label, templateNumber, device);
}

QByteArray SysExMessage::dataBlock(const Model &model, unsigned char mid, const QByteArray &payload,
                                   int device)
{
    // With m3 added the counted part is the payload plus 4, and the message after F0 is the
    // payload plus 12.
    QByteArray body;
    body.reserve(payload.size() + 3);
    body.append(char(ParameterArea));
    body.append(char(mid));
    body.append(char(0x00));
    body.append(payload);
    return bulkFrame(model, body, device);
}

QByteArray SysExMessage::endMarker(const Model &model)
{
    QByteArray body;
    body.append(char(EndMarkerArea));
    body.append(char(0x00));
    body.append(char(0x00));
    return bulkFrame(model, body, 0);
}

QByteArray SysExMessage::acknowledgement(int device)
{
    QByteArray m;
    m.append(char(Start));
    m.append(char(Manufacturer));
    // Fixed four bytes after F0, with no model or checksum.
    m.append(char(AcknowledgementKind | (device & 0x0F)));
    m.append(char(0x02));
    m.append(char(End));
    return m;
}

QByteArray SysExMessage::templateBlockPayload(const QString &templateName, const QString &vstiName,
                                              int controlType)
{
    QByteArray p;
    p.reserve(TemplateBlockLength);
    p.append(textField(templateName, TemplateNameLength));
    p.append(textField(vstiName, VstiNameLength));
    // The mask keeps the byte below 0x80: 130 becomes 2. Lengths add to 13 + 12 + 1 + 1 = 27.
    p.append(char(controlType & 0x7F));
    p.append(char(0x00));
    return p;
}

QByteArray SysExMessage::knobBlockPayload(const QString &remoteNumber, const QString &displayName,
                                          int ccNumber, int displayFormat)
{
    QByteArray p;
    p.reserve(KnobBlockLength);
    p.append(textField(remoteNumber, RemoteNumberLength));
    p.append(textField(displayName, DisplayNameLength));
    // 9 + 15 + 1 + 1 = 26 bytes.
    p.append(char(ccNumber & 0x7F));
    p.append(char(displayFormat & 0x7F));
    return p;
}

QList<QByteArray> SysExMessage::templatePayloads(const TemplateData &data)
{
    QList<QByteArray> payloads;
    payloads.reserve(BlockCount);
    payloads.append(templateBlockPayload(data.templateName(), data.vstiName(),
                                         data.controlType().value()));
    for (int k = 0; k < KnobCount; ++k) {
        const KnobData &knob = data.knobAt(k);
        payloads.append(knobBlockPayload(knob.remoteNumber(), knob.displayName(),
                                         knob.ccNumber().value(), knob.displayFormat().value()));
    }
    return payloads;
}

QList<QByteArray> SysExMessage::templateDump(const Model &model, unsigned char label,
                                             unsigned char templateNumber,
                                             const QList<QByteArray> &payloads, int device)
{
    QList<QByteArray> dump;
    dump.reserve(BlockCount + 2);
    dump.append(bulkHeader(model, label, templateNumber, device));
    // blockMid maps payload b to 0x10 + b - 1 after block 0, so 13 payloads give 15 messages with
    // knob mids 0x10 to 0x1B.
    for (int b = 0; b < payloads.size(); ++b)
        dump.append(dataBlock(model, blockMid(b), payloads.at(b), device));
    dump.append(bulkFooter(model, label, templateNumber, device));
    return dump;
}

bool SysExMessage::hasParameterModel(const unsigned char *data, int length, const Model &model)
{
    // The length test keeps indices 2 to 4 within the data.
    return data && length >= 5 && data[2] == model[0] && data[3] == model[1] && data[4] == model[2];
}

bool SysExMessage::hasBulkModel(const unsigned char *data, int length, const Model &model)
{
    // In a bulk message m3 sits after the two count bytes, at index 6.
    return data && length >= 7 && data[2] == model[0] && data[3] == model[1] && data[6] == model[2];
}
