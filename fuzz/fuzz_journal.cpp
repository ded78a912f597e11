// The journal reader on any file, fed in any cut. Rules: the entries read do not depend on
// how the bytes were cut into reads; every entry taken is exactly the line that writing it
// again gives (nothing torn or damaged is ever read as an entry); and the journal opened
// on that file hands on only records that read back as written, and a record written
// after that reads back whole.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "excel/journal.h"
#include "excel/journal_entries.h"
#include "fakes/fake_platform.h"

namespace {

using orvo::excel::journal::Entry;
using orvo::excel::journal::EntryReader;

std::vector<std::string> entriesOf(std::string_view text, std::size_t cut) {
    std::vector<std::string> lines;
    EntryReader reader([&lines](const Entry& entry) {
        lines.push_back(orvo::excel::journal::entryLine(entry.kind, entry.number, entry.payload));
    });
    for (std::size_t at = 0; at < text.size(); at += cut) reader.feed(text.substr(at, cut));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = 1 + data[0] % 97;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::vector<std::string> whole = entriesOf(text, text.size() + 1);
    if (entriesOf(text, cut) != whole) std::abort();
    for (const std::string& line : whole) {
        if (text.find(line) == std::string::npos) std::abort();  // taken as it stands
    }

    orvo::fakes::CallLog log;
    orvo::fakes::FakeFiles files(log);
    orvo::fakes::FakeProcess process(log);
    const std::string folder = "C:\\CFG";
    files.addFile(folder + "\\DDE_Journal.txt", text);
    orvo::excel::Journal journal(files, process, [&folder] { return folder; });
    journal.open([](const orvo::excel::KeptRecord&) { return true; },
                 [](orvo::excel::Journal::Waiting entry) {
                     const auto again =
                         orvo::excel::readRecordPayload(orvo::excel::recordPayload(entry.record));
                     if (!again || !(*again == entry.record)) std::abort();
                 });
    // Whatever the file held, a record written now reads back whole: a torn end never
    // swallows it.
    const orvo::excel::KeptRecord next{orvo::excel::KeptRecord::Kind::Poke,
                                       "Excel|C:\\Data\\[Log.xls]Sheet1",
                                       "7",
                                       "1",
                                       "x",
                                       {"R7C1:R7C1"},
                                       {},
                                       "2026-03-04 09:05:30"};
    if (journal.lastNumber() == UINT64_MAX) return 0;
    const std::uint64_t number = journal.lastNumber() + 1;
    if (journal.append(number, next) == 0) return 0;  // nothing held: nothing written
    const std::string after = files.content(folder + "\\DDE_Journal.txt").value_or("");
    const std::vector<std::string> lines = entriesOf(after, after.size() + 1);
    if (lines.empty() || lines.back() != orvo::excel::Journal::entryOf(number, next, false))
        std::abort();
    return 0;
}
