// The reception step fed the input cut into reads: the first byte gives the number of
// cuts (0 to 15), the next two bytes per cut their places. Rules: the rows written are
// those of the same bytes in one read; no row is written twice; the bytes held between
// reads stay within the bound.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_platform.h"
#include "link/frames.h"
#include "link/reception_step.h"

namespace {

using namespace orvo;

constexpr std::size_t kHeldBound = link::ReceptionStep::kMaxRecordBytes +
                                   link::TERMINATOR_TAG.size() + link::COMMAND_PREFIX.size();

struct Receiver {
    Receiver() {
        fake.TCPIPLISTEN.connected = true;
        form.INP_MACRO.setText("M");
    }
    // Each poke as "row|record", each macro command as "execute", then the notices.
    std::vector<std::string> written;
    fakes::FakePlatform fake;
    F_MAIN form;
    link::ReceptionStep step{
        form,
        fake.platform(),
        {[this](const std::string& row, const std::string&, std::string_view record,
                const std::string&) { written.push_back(row + "|" + std::string(record)); },
         [this](const std::string& command) { written.push_back(command); },
         [this] {
             form.INP_CUR_ROW.setText(std::to_string(std::stoll(form.INP_CUR_ROW.text()) + 1));
         }}};

    void read(std::string_view bytes) {
        fake.TCPIPLISTEN.receive(std::string(bytes));
        if (step.heldBytes() > kHeldBound) std::abort();
    }
    std::vector<std::string> outcome() const {
        std::vector<std::string> all = written;
        for (const auto& notice : fake.window.allNotices) all.push_back(notice.text);
        return all;
    }
};

// Row numbers of the pokes rise by one from row 1: no row written twice, none skipped.
void checkRows(const std::vector<std::string>& written) {
    long long expected = 1;
    for (const std::string& entry : written) {
        if (entry.starts_with("[RUN(")) continue;
        if (std::stoll(entry.substr(0, entry.find('|'))) != expected++) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) return 0;
    const std::size_t cutCount = static_cast<unsigned char>(input[0]) % 16;
    if (input.size() < 1 + 2 * cutCount) return 0;
    const std::string_view stream = input.substr(1 + 2 * cutCount);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cutCount; ++i) {
        const auto high = static_cast<unsigned char>(input[1 + 2 * i]);
        const auto low = static_cast<unsigned char>(input[2 + 2 * i]);
        cuts.push_back(stream.empty() ? 0 : ((high << 8) | low) % (stream.size() + 1));
    }
    std::sort(cuts.begin(), cuts.end());

    Receiver whole;
    whole.read(stream);
    Receiver pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        pieces.read(stream.substr(from, cut - from));
        from = cut;
    }
    pieces.read(stream.substr(from));

    checkRows(pieces.written);
    if (pieces.outcome() != whole.outcome()) std::abort();
    return 0;
}
