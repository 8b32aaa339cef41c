// Pushes 40-byte system-exclusive messages into a virtual input and through
// the real TWinMIDI (driver callback, ring, push thread, parser) into a
// counting reader. Prints messages/s, bytes/s, the median latency from
// injection to onEvent, and the ratio of the byte rate to MIDI's DIN rate of
// 3,125 bytes/s.

#include "midi/twinmidi.h"
#include "platform/virtualmididriver.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMessageBytes = 40;
constexpr int kThroughputMessages = 200000;
constexpr int kLatencyMessages = 5000;
constexpr int kWindow = 256; // messages in flight at most, well within 640 buffers
constexpr double kDinBytesPerSecond = 3125.0;

class CountingReader : public TMIDIReaderRefConInterface
{
public:
    explicit CountingReader(const std::vector<qint64> *sentAt) : m_sentAt(sentAt) {}

    void onEvent(MPEVENT *event) override
    {
        const qint64 now = VirtualMidiDriver::nowUs();
        if (event->type == MPEV_SYSEX && event->length == kMessageBytes - 1) {
            const int index = event->data[0] | event->data[1] << 7 | event->data[2] << 14;
            if (index >= 0 && std::size_t(index) < latencies.size())
                latencies[std::size_t(index)] = now - (*m_sentAt)[std::size_t(index)];
            bytes += event->length + 1;
        }
        received.fetch_add(1, std::memory_order_release);
    }

    std::atomic<int> received{0};
    long long bytes = 0;
    std::vector<qint64> latencies;

private:
    const std::vector<qint64> *m_sentAt;
};

void spin()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

QByteArray message(int index)
{
    QByteArray b(kMessageBytes, 0);
    b[0] = char(0xF0);
    b[1] = char(index & 0x7F);
    b[2] = char((index >> 7) & 0x7F);
    b[3] = char((index >> 14) & 0x7F);
    for (int i = 4; i < kMessageBytes - 1; ++i)
        b[i] = char(i);
    b[kMessageBytes - 1] = char(0xF7);
    return b;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    auto driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(driver);
    driver->createDevice(QStringLiteral("Bench"), 1, 0);
    const QString port = QStringLiteral("Bench-1");

    std::vector<QByteArray> messages;
    for (int i = 0; i < kThroughputMessages; ++i)
        messages.push_back(message(i));
    std::vector<qint64> sentAt(kThroughputMessages, 0);

    // Throughput: keep a window of messages in flight.
    CountingReader reader(&sentAt);
    TWinMIDI input;
    if (!input.openInput(1, &reader, 0)) {
        std::fprintf(stderr, "cannot open the virtual input\n");
        return 1;
    }
    const qint64 t0 = VirtualMidiDriver::nowUs();
    for (int i = 0; i < kThroughputMessages; ++i) {
        while (i - reader.received.load(std::memory_order_acquire) >= kWindow)
            spin();
        driver->injectSysEx(port, messages[std::size_t(i)]);
    }
    while (reader.received.load(std::memory_order_acquire) < kThroughputMessages)
        spin();
    const double seconds = double(VirtualMidiDriver::nowUs() - t0) / 1e6;
    input.closeInput();

    // Latency: one message at a time.
    CountingReader single(&sentAt);
    single.latencies.assign(kLatencyMessages, 0);
    TWinMIDI latencyInput;
    latencyInput.openInput(1, &single, 0);
    for (int i = 0; i < kLatencyMessages; ++i) {
        sentAt[std::size_t(i)] = VirtualMidiDriver::nowUs();
        driver->injectSysEx(port, messages[std::size_t(i)]);
        while (single.received.load(std::memory_order_acquire) <= i)
            spin();
    }
    latencyInput.closeInput();
    std::vector<qint64> latencies = single.latencies;
    std::sort(latencies.begin(), latencies.end());
    const double medianUs = double(latencies[latencies.size() / 2]);
    const double p99Us = double(latencies[latencies.size() * 99 / 100]);

    const double messagesPerSecond = kThroughputMessages / seconds;
    const double bytesPerSecond = double(reader.bytes) / seconds;
    std::printf("messages: %d\n", kThroughputMessages);
    std::printf("message_bytes: %d\n", kMessageBytes);
    std::printf("messages_per_s: %.0f\n", messagesPerSecond);
    std::printf("bytes_per_s: %.0f\n", bytesPerSecond);
    std::printf("median_latency_us: %.1f\n", medianUs);
    std::printf("p99_latency_us: %.1f\n", p99Us);
    std::printf("input_vs_din_ratio: %.1f\n", bytesPerSecond / kDinBytesPerSecond);
    return 0;
}
