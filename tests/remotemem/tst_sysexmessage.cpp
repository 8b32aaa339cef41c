// The keyboard's messages byte by byte and the translation between the
// editor's addresses and the keyboard's parameter area.

#include "remotemem/parameteraddressmap.h"
#include "remotemem/sysexmessage.h"
#include "remotemem/templatedata.h"

#include <QTest>

using S = SysExMessage;

// Checks the keyboard's message builders and the address map against recorded byte sequences and
// against each other. MemAddress is registered as a metatype so data rows can carry addresses
// through QFETCH. The ParameterAddressMap tests check toDevice, fromDevice and byteInfo row by
// row, then check that they agree for every byte of every field. The SysExMessage tests compare
// the static builders' output with hex golden data, and check the checksum and seven-bit rules and
// text padding. Each test builds its own map or messages, so nothing is shared and the order of
// the slots does not matter.
Q_DECLARE_METATYPE(MemAddress)

namespace {
// Expected messages are written as hex text so they read like a byte dump.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Gives an unsigned view so bytes of 0x80 and above compare as large values in the checksum and
// model checks; the pointer is only valid while the array lives unchanged.
const unsigned char *bytesOf(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

// The golden dump below depends on exactly these settings; everything not set here keeps its
// default. The BoundedInt and KnobData values are read, changed and then written back through the
// setters.
TemplateData sampleTemplate()
{
    TemplateData t;
    t.setTemplateName(QStringLiteral("AB"));
    t.setVstiName(QStringLiteral("Synth"));
    BoundedInt controlType = t.controlType();
    controlType.set(1);
    t.setControlType(controlType);
    KnobData knob = t.knob(0);
    knob.setDisplayName(QStringLiteral("Cutoff"));
    knob.ccNumber().set(74);
    knob.displayFormat().set(1);
    t.setKnob(knob, 0);
    return t;
}
} // namespace

class TestSysExMessage : public QObject
{
    Q_OBJECT

private slots:
    void mapHasOneEntryPerByte();
    void toDevice_data();
    void toDevice();
    void fromDeviceAndByteInfo_data();
    void fromDeviceAndByteInfo();
    void byteInfoLeavesOutValuesForUnknownBytes();
    void everyFieldByteMapsBack();

    void fixedMessages_data();
    void fixedMessages();
    void byteCountSplitsIntoSevenBits();
    void wholeTemplateDumpGolden();
    void everyBulkMessageSumsToZero();
    void checksumCheck_data();
    void checksumCheck();
    void characters_data();
    void characters();
    void textFieldsPadCutAndNeverSetTheTopBit();
    void remoteNumberAlwaysFillsNineBytes();
    void modelPositions();
};

void TestSysExMessage::mapHasOneEntryPerByte()
{
    ParameterAddressMap map;
    // The count is the sum of the field lengths in the rows below: the template block holds 13 +
    // 12 + 1 + 1 = 27 bytes and each of the 12 knob blocks holds 9 + 15 + 1 + 1 = 26, giving 27 +
    // 312 = 339 entries.
    QCOMPARE(map.entryCount(), 13 + 12 + 1 + 1 + 12 * 26);
}

void TestSysExMessage::toDevice_data()
{
    QTest::addColumn<MemAddress>("address");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("mid");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("length");

    // Knob k sits at mid 0x10 + k, so knob 5 is 0x15 and knob 11 is 0x1B. The attribute picks the
    // field within the knob block: 3 is at low 0, 0 at 9, 1 at 24 (0x18) and 2 at 25. Elements 13
    // to 16 are the template-wide fields at mid 0x00, whatever the bank and template.
    QTest::newRow("ccNumber of knob 5") << MemAddress(0, 3, 5, 1) << true << 0x15 << 0x18 << 1;
    QTest::newRow("templateName, any bank") << MemAddress(1, 7, 13, -1) << true << 0x00 << 0 << 13;
    QTest::newRow("vstiName") << MemAddress(0, 0, 15, -1) << true << 0x00 << 13 << 12;
    QTest::newRow("controlType") << MemAddress(0, 0, 14, -1) << true << 0x00 << 25 << 1;
    QTest::newRow("reserved byte") << MemAddress(0, 0, 16, -1) << true << 0x00 << 26 << 1;
    QTest::newRow("remoteNumber of D3") << MemAddress(0, 0, 11, 3) << true << 0x1B << 0 << 9;
    QTest::newRow("displayName of A1") << MemAddress(0, 0, 0, 0) << true << 0x10 << 9 << 15;
    QTest::newRow("displayFormat of B1") << MemAddress(0, 0, 1, 2) << true << 0x11 << 25 << 1;
    QTest::newRow("currentTemplateNumber") << MemAddress(0, 52, -1, -1) << true << 0x20 << 0 << 1;
    QTest::newRow("bankEditFlag") << MemAddress(-6, -1, -1, -1) << true << 0x23 << 0 << 1;
    // The remaining rows must not map; their mid, low and length columns are never read.
    QTest::newRow("controlType with attribute") << MemAddress(0, 3, 14, 1) << false << 0 << 0 << 0;
    QTest::newRow("bankName") << MemAddress(0, 50, -1, -1) << false << 0 << 0 << 0;
    QTest::newRow("knob 12") << MemAddress(0, 0, 12, 1) << false << 0 << 0 << 0;
    QTest::newRow("element 255 aliasing -1") << MemAddress(0, 0, 255, 3) << false << 0 << 0 << 0;
    QTest::newRow("isOnline") << MemAddress(-2, -1, -1, -1) << false << 0 << 0 << 0;
}

void TestSysExMessage::toDevice()
{
    QFETCH(MemAddress, address);
    QFETCH(bool, found);
    ParameterAddressMap map;
    DeviceAddress d;
    QCOMPARE(map.toDevice(address, &d), found);
    // With no output pointer, toDevice reports false even for a mappable address, so callers must
    // always pass storage.
    QVERIFY(!map.toDevice(address, nullptr));
    if (!found)
        return;
    QFETCH(int, mid);
    QFETCH(int, low);
    QFETCH(int, length);
    QCOMPARE(int(d.addrMid), mid);
    QCOMPARE(int(d.addrLow), low);
    // For every row here the result points at the first byte of its field.
    QCOMPARE(int(d.indexInField), 0);
    QCOMPARE(int(d.fieldLength), length);
}

void TestSysExMessage::fromDeviceAndByteInfo_data()
{
    QTest::addColumn<int>("mid");
    QTest::addColumn<int>("low");
    QTest::addColumn<MemAddress>("address");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("length");

    // A device byte carries no bank or template, so knob and template fields come back with -1
    // there. A byte inside a field reports its offset: low 12 in the display name that starts at 9
    // gives index 3 of 15.
    QTest::newRow("inside A1 displayName") << 0x10 << 12 << MemAddress(-1, -1, 0, 0) << 3 << 15;
    QTest::newRow("reserved byte") << 0x00 << 26 << MemAddress(-1, -1, 16, -1) << 0 << 1;
    QTest::newRow("last vstiName byte") << 0x00 << 24 << MemAddress(-1, -1, 15, -1) << 11 << 12;
    QTest::newRow("remoteNumber of C2") << 0x16 << 0 << MemAddress(-1, -1, 6, 3) << 0 << 9;
    QTest::newRow("ccNumber of D3") << 0x1B << 24 << MemAddress(-1, -1, 11, 1) << 0 << 1;
    // Rows with index -1 skip the byteInfo check. The template number maps to an address but has
    // no field info. The store command, the edit flag, low 26 past the 0 to 25 knob block, and mid
    // 0x1C for a thirteenth knob all give an empty MemAddress.
    QTest::newRow("current template number") << 0x20 << 0 << MemAddress(-1, 52, -1, -1) << -1 << -1;
    QTest::newRow("store command") << 0x22 << 0 << MemAddress() << -1 << -1;
    QTest::newRow("bank edit flag") << 0x23 << 0 << MemAddress() << -1 << -1;
    QTest::newRow("past a knob block") << 0x10 << 26 << MemAddress() << -1 << -1;
    QTest::newRow("knob 12") << 0x1C << 0 << MemAddress() << -1 << -1;
}

void TestSysExMessage::fromDeviceAndByteInfo()
{
    QFETCH(int, mid);
    QFETCH(int, low);
    QFETCH(MemAddress, address);
    QFETCH(int, index);
    QFETCH(int, length);
    ParameterAddressMap map;
    QCOMPARE(map.fromDevice(quint8(mid), quint8(low)), address);
    if (index < 0)
        return;
    // Both values start at 99 so a byteInfo call that writes nothing fails the comparison.
    quint8 i = 99, n = 99;
    map.byteInfo(quint8(mid), quint8(low), &i, &n);
    QCOMPARE(int(i), index);
    QCOMPARE(int(n), length);
}

void TestSysExMessage::byteInfoLeavesOutValuesForUnknownBytes()
{
    ParameterAddressMap map;
    quint8 i = 7, n = 9;
    // For an unknown byte, byteInfo leaves both outputs untouched, so callers must initialise
    // them. The call with null pointers only has to return without writing.
    map.byteInfo(0x22, 0x00, &i, &n);
    QCOMPARE(int(i), 7);
    QCOMPARE(int(n), 9);
    map.byteInfo(0x10, 0x00, nullptr, nullptr); // no out buffers: nothing to write
}

// Every byte of every field maps back to its own field at its own position,
// so the three look-ups agree with each other for the whole area.
void TestSysExMessage::everyFieldByteMapsBack()
{
    ParameterAddressMap map;
    // Four template fields with attribute -1 plus the four attributes of each of the 12 knobs: 52
    // fields in all.
    QList<MemAddress> fields = {MemAddress(0, 0, 13, -1), MemAddress(0, 0, 15, -1),
                                MemAddress(0, 0, 14, -1), MemAddress(0, 0, 16, -1)};
    for (int k = 0; k < 12; ++k)
        for (int a = 0; a < 4; ++a)
            fields.append(MemAddress(0, 0, k, a));
    int bytes = 0;
    for (const MemAddress &f : fields) {
        DeviceAddress first;
        QVERIFY(map.toDevice(f, &first));
        for (int i = 0; i < first.fieldLength; ++i) {
            const quint8 low = quint8(first.addrLow + i);
            const MemAddress back = map.fromDevice(first.addrMid, low);
            QCOMPARE(back.element(), f.element());
            QCOMPARE(back.attribute(), f.attribute());
            quint8 index = 0, length = 0;
            map.byteInfo(first.addrMid, low, &index, &length);
            QCOMPARE(int(index), i);
            QCOMPARE(length, first.fieldLength);
            ++bytes;
        }
    }
    // 339 bytes walked, each mapping back to its own field, equal to entryCount, so the listed
    // fields account for every entry in the map.
    QCOMPARE(bytes, map.entryCount());
}

void TestSysExMessage::fixedMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");
    // Outgoing messages use the transmit model. Each row is compared with a recorded byte
    // sequence, so a change to any header byte shows up here.
    const S::Model out = S::transmitModel();
    QTest::newRow("header, edit buffer 0")
        << S::bulkHeader(out, S::EditBufferLabel, 0) << hex("f043007f1c0004000e6f0003f7");
    QTest::newRow("header, stored bank 0")
        << S::bulkHeader(out, S::StoredMemoryLabel, 0) << hex("f043007f1c0004000e600012f7");
    QTest::newRow("end marker") << S::endMarker(out) << hex("f043007f1c0004001100006ff7");
    QTest::newRow("store command") << S::storeCommand(out) << hex("f043107f1c00012200f7");
    QTest::newRow("parameter request, template number")
        << S::parameterRequest(out, 0x20, 0x00) << hex("f043307f1c00012000f7");
    QTest::newRow("dump request, edit buffer 49")
        << S::dumpRequest(out, S::EditBufferLabel, 49) << hex("f043207f1c000e6f31f7");
    QTest::newRow("parameter change, ccNumber of knob 5")
        << S::parameterChange(out, 0x15, 0x18, QByteArray(1, char(74)))
        << hex("f043107f1c000115184af7");
    QTest::newRow("keyboard's change, device 3")
        << S::parameterChange(S::receiveModel(), 0x20, 0x00, QByteArray(1, char(7)), 3)
        << hex("f043137f1c0101200007f7");
    QTest::newRow("acknowledgement") << S::acknowledgement() << hex("f0436002f7");
}

void TestSysExMessage::fixedMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    // Comparing space-separated hex makes a failure print readable byte lists instead of raw
    // binary.
    QCOMPARE(message.toHex(' '), expected.toHex(' '));
}

void TestSysExMessage::byteCountSplitsIntoSevenBits()
{
    // byteCount splits a length into a high and a low seven-bit byte. 31 fits in the low byte;
    // 0x80 = 128 gives {1, 0}; 0x3FFF is the largest count that fits, {0x7F, 0x7F}.
    QCOMPARE(S::byteCount(31), (std::array<unsigned char, 2>{0x00, 0x1F}));
    QCOMPARE(S::byteCount(4), (std::array<unsigned char, 2>{0x00, 0x04}));
    QCOMPARE(S::byteCount(0x80), (std::array<unsigned char, 2>{0x01, 0x00}));
    QCOMPARE(S::byteCount(0x3FFF), (std::array<unsigned char, 2>{0x7F, 0x7F}));
}

void TestSysExMessage::wholeTemplateDumpGolden()
{
    const QList<QByteArray> expected = {
        hex("f043007f1c0004000e6f077cf7"),
        hex("f043007f1c001f000100004142202020202020202020202053796e746820202020202020010025f7"),
        hex("f043007f1c001e000110003230343134336466664375746f66662020202020202020204a013ff7"),
        hex("f043007f1c001e00011100323034313433646666202020202020202020202020202020000030f7"),
        hex("f043007f1c001e0001120032303431343364666620202020202020202020202020202000002ff7"),
        hex("f043007f1c001e0001130032303431343364666620202020202020202020202020202000002ef7"),
        hex("f043007f1c001e0001140032303431343364666620202020202020202020202020202000002df7"),
        hex("f043007f1c001e0001150032303431343364666620202020202020202020202020202000002cf7"),
        hex("f043007f1c001e0001160032303431343364666620202020202020202020202020202000002bf7"),
        hex("f043007f1c001e0001170032303431343364666620202020202020202020202020202000002af7"),
        hex("f043007f1c001e00011800323034313433646666202020202020202020202020202020000029f7"),
        hex("f043007f1c001e00011900323034313433646666202020202020202020202020202020000028f7"),
        hex("f043007f1c001e00011a00323034313433646666202020202020202020202020202020000027f7"),
        hex("f043007f1c001e00011b00323034313433646666202020202020202020202020202020000026f7"),
        hex("f043007f1c0004000f6f077bf7"),
    };
    // The dump is for edit-buffer template 7 built from sampleTemplate's payloads. The size is
    // checked first so that a missing or extra block fails clearly before the byte comparison.
    const QList<QByteArray> dump = S::templateDump(S::transmitModel(), S::EditBufferLabel, 7,
                                                   S::templatePayloads(sampleTemplate()));
    QCOMPARE(dump.size(), expected.size());
    for (int i = 0; i < dump.size(); ++i)
        QCOMPARE(dump.at(i).toHex(' '), expected.at(i).toHex(' '));
}

void TestSysExMessage::everyBulkMessageSumsToZero()
{
    TemplateData t = sampleTemplate();
    t.setTemplateName(QStringLiteral("~~~~~~~~~~~~~")); // large bytes make the sum wrap
    // Both models must produce valid checksums. The stored-memory label with number 49 and the
    // extra argument 5 vary the header bytes that feed the sum.
    for (const S::Model &model : {S::transmitModel(), S::receiveModel()}) {
        QList<QByteArray> messages =
            S::templateDump(model, S::StoredMemoryLabel, 49, S::templatePayloads(t), 5);
        messages.append(S::endMarker(model));
        for (const QByteArray &m : messages) {
            // The bytes from m3 through the checksum add up to 0 modulo 128.
            int sum = 0;
            // The sum runs from index 7 up to and including the checksum, just before F7. For
            // example, if the data bytes add up to 300, then 300 mod 128 = 44, so the checksum is
            // 84 and the total becomes 384 = 3 × 128.
            for (int i = 7; i < m.size() - 1; ++i)
                sum += quint8(m.at(i));
            QCOMPARE(sum % 128, 0);
            // The count is two seven-bit bytes at positions 5 and 6, high byte first, in the same
            // layout that byteCount produces.
            const int count = (quint8(m.at(5)) << 7) | quint8(m.at(6));
            QCOMPARE(count, int(m.size()) - 9); // without F0 43 0n m1 m2, the count, cs, F7
            // isChecksumValid takes the bytes after F0, the same input that checksumCheck feeds
            // it.
            QVERIFY(S::isChecksumValid(bytesOf(m) + 1, int(m.size()) - 1));
            // Every byte between F0 and F7 must stay below 0x80, or the keyboard would read it as
            // the start of a new message.
            for (int i = 1; i < m.size() - 1; ++i)
                QVERIFY2(quint8(m.at(i)) < 0x80, qPrintable(m.toHex(' ')));
        }
    }
}

void TestSysExMessage::checksumCheck_data()
{
    QTest::addColumn<QByteArray>("data"); // after F0
    QTest::addColumn<bool>("valid");
    // The count bytes come before the summed range, so changing them leaves the check valid. Input
    // too short to hold a checksum is rejected, and so is empty input.
    QTest::newRow("header") << hex("43007f1c0004000e6f0003f7") << true;
    QTest::newRow("wrong checksum") << hex("43007f1c0004000e6f0004f7") << false;
    QTest::newRow("byte count not looked at") << hex("43007f1c7f7f000e6f0003f7") << true;
    QTest::newRow("too short") << hex("43007f1c00f7") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSysExMessage::checksumCheck()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QCOMPARE(S::isChecksumValid(bytesOf(data), int(data.size())), valid);
}

void TestSysExMessage::characters_data()
{
    QTest::addColumn<QChar>("character");
    QTest::addColumn<int>("byte");
    QTest::newRow("A") << QChar(u'A') << 0x41;
    QTest::newRow("blank") << QChar(u' ') << 0x20;
    QTest::newRow("DEL") << QChar(u'\x7f') << 0x7F;
    // characterByte keeps ASCII up to 0x7F as it is and turns every character from U+0080 up,
    // Latin-1 or not, into 0.
    QTest::newRow("U+0080") << QChar(0x80) << 0;
    QTest::newRow("e acute") << QChar(0xE9) << 0;
    QTest::newRow("y diaeresis") << QChar(0xFF) << 0;
    QTest::newRow("euro") << QChar(0x20AC) << 0;
}

void TestSysExMessage::characters()
{
    QFETCH(QChar, character);
    QFETCH(int, byte);
    QCOMPARE(int(S::characterByte(character)), byte);
}

void TestSysExMessage::textFieldsPadCutAndNeverSetTheTopBit()
{
    QCOMPARE(S::textField(QStringLiteral("AB"), 13), hex("41422020202020202020202020"));
    // Longer text is cut to the field length with no marker. Empty text becomes all blanks.
    QCOMPARE(S::textField(QStringLiteral("ABCDEFGHIJKLMNOP"), 13), QByteArray("ABCDEFGHIJKLM"));
    QCOMPARE(S::textField(QString(), 3), QByteArray("   "));
    // é and € each become 0, and the field is padded with blanks to 7 bytes: "Caf", 0, blank, 0,
    // blank.
    QCOMPARE(S::textField(QString::fromUtf8("Caf\u00e9 \u20ac"), 7), hex("43616600200020"));

    // A bulk block carrying such a name stays one message for the keyboard.
    const QByteArray block = S::dataBlock(S::transmitModel(), 0x00,
                                          S::templateBlockPayload(QString::fromUtf8("\u00c5ngstr\u00f6m"),
                                                                  QString(), 0));
    // The name's non-ASCII letters turn into 0 bytes, so no byte between F0 and F7 sets the top
    // bit.
    for (int i = 1; i < block.size() - 1; ++i)
        QVERIFY(quint8(block.at(i)) < 0x80);
}

void TestSysExMessage::remoteNumberAlwaysFillsNineBytes()
{
    // The remote number comes first in the knob payload and is always padded with blanks to nine
    // bytes, even when it is empty. The whole payload is KnobBlockLength bytes long.
    const QByteArray short_ = S::knobBlockPayload(QStringLiteral("12"), QString(), 0, 0);
    QCOMPARE(short_.size(), S::KnobBlockLength);
    QCOMPARE(short_.left(9), QByteArray("12       "));
    const QByteArray empty = S::knobBlockPayload(QString(), QString(), 0, 0);
    QCOMPARE(empty.left(9), QByteArray("         "));
}

void TestSysExMessage::modelPositions()
{
    // A parameter change and a bulk header built with the receive model. hasParameterModel and
    // hasBulkModel look at different positions, so each check matches only its own kind of message
    // and only the receive model.
    const QByteArray change = S::parameterChange(S::receiveModel(), 0x20, 0, QByteArray(1, 0));
    const QByteArray header = S::bulkHeader(S::receiveModel(), S::EditBufferLabel, 1);
    const auto in = S::receiveModel();
    const auto out = S::transmitModel();
    QVERIFY(S::hasParameterModel(bytesOf(change) + 1, int(change.size()) - 1, in));
    QVERIFY(!S::hasParameterModel(bytesOf(change) + 1, int(change.size()) - 1, out));
    QVERIFY(!S::hasBulkModel(bytesOf(change) + 1, int(change.size()) - 1, in));
    QVERIFY(S::hasBulkModel(bytesOf(header) + 1, int(header.size()) - 1, in));
    QVERIFY(!S::hasParameterModel(bytesOf(header) + 1, int(header.size()) - 1, in));
    QVERIFY(!S::hasBulkModel(bytesOf(header) + 1, 6, in)); // too short to reach m3
    // A null pointer with length 0 is rejected rather than read.
    QVERIFY(!S::hasParameterModel(nullptr, 0, in));
}

QTEST_GUILESS_MAIN(TestSysExMessage)
#include "tst_sysexmessage.moc"
