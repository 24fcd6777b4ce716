#include "processing/newestreports.h"

#include <algorithm>

namespace nimb {

std::string unpackStation(std::uint32_t code) {
    std::string text(4, ' ');
    for (std::size_t i = 0; i < 4; ++i) {
        text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    }
    return text;
}

NewestReports::NewestReports(const NewestRules& rules, std::size_t expectedStations)
    : rules_(rules), latestAllowed_(rules.nowMinute + kClockSkewMinutes),
      expected_(expectedStations) {
    // Half full at most; a table beyond the caches' size only once that
    // many stations have come (grow), as a file of a few thousand stations
    // but many reports would otherwise spread them over a table of misses.
    bits_ = bitsFor(std::min(expectedStations, kDirectSlots / 2));
    slots_.assign(std::size_t(1) << bits_, 0);
    stations_.reserve(expectedStations);
}

int NewestReports::bitsFor(std::size_t stations) {
    int bits = 6;
    while ((std::size_t(1) << bits) < stations * 2) {
        ++bits;
    }
    return bits;
}

void NewestReports::takeDatedAfterNow(Station& s, const ReportEntry& r) {
    s.seen |= kSeenDatedAfterNow;
    ++datedAfterNow_;
    const auto named = futureCodes_.begin() + futureNamed_;
    if (std::find(futureCodes_.begin(), named, r.code) == named) {
        if (futureNamed_ < kNamedDatedAfterNow) {
            futureCodes_[futureNamed_++] = r.code;
        } else {
            futureMore_ = true;
        }
    }
}

void NewestReports::flush() {
    for (std::size_t n = 0; n < batchSize_; ++n) {
        __builtin_prefetch(&slots_[slotOf(batch_[n].code)]);
    }
    std::uint32_t found[kBatch];
    for (std::size_t n = 0; n < batchSize_; ++n) {
        found[n] = findOrAdd(batch_[n].code);
        __builtin_prefetch(&stations_[found[n]], 1);
    }
    for (std::size_t n = 0; n < batchSize_; ++n) {
        take(stations_[found[n]], batch_[n]);
    }
    batchSize_ = 0;
}

void NewestReports::finish() {
    flush();
    const std::int64_t reference =
        rules_.ageFrom == NewestRules::AgeFrom::Now ? rules_.nowMinute : newest_;
    oldestKept_ = reference == kUnknownMinute ? std::numeric_limits<std::int64_t>::max()
                                              : reference - rules_.maxAgeMinutes;
    kept_ = 0;
    tooOld_ = 0;
    for (const Station& s : stations_) {
        if (kept(s)) {
            ++kept_;
        } else if (s.minute != kUnknownMinute) {
            ++tooOld_;
        }
    }
}

Verdict NewestReports::verdict(const Station& s) const {
    if (kept(s)) {
        return Verdict::Kept;
    }
    if (s.minute != kUnknownMinute) {
        return Verdict::TooOld;
    }
    if (s.seen & kSeenDatedAfterNow) {
        return Verdict::DatedAfterNow;
    }
    if (s.seen & kSeenTimeUnknown) {
        return Verdict::TimeUnknown;
    }
    return Verdict::NilOnly;
}

std::uint32_t NewestReports::probe(std::uint32_t code) {
    const std::uint64_t key = std::uint64_t(code) << 32;
    for (std::size_t i = slotOf(code);; i = (i + 1) & (slots_.size() - 1)) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) {
            stations_.push_back(Station{0, code, 0, 0, false, kUnknownMinute});
            slots_[i] = key | stations_.size();
            if (stations_.size() * 2 > slots_.size()) {
                grow();
            }
            return static_cast<std::uint32_t>(stations_.size() - 1);
        }
        if ((slot & ~std::uint64_t(0xFFFFFFFFu)) == key) {
            return static_cast<std::uint32_t>((slot & 0xFFFFFFFFu) - 1);
        }
    }
}

const NewestReports::Station* NewestReports::find(std::uint32_t code) const {
    const std::uint64_t key = std::uint64_t(code) << 32;
    for (std::size_t i = slotOf(code);; i = (i + 1) & (slots_.size() - 1)) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) {
            return nullptr;
        }
        if ((slot & ~std::uint64_t(0xFFFFFFFFu)) == key) {
            return &stations_[(slot & 0xFFFFFFFFu) - 1];
        }
    }
}

void NewestReports::grow() {
    // Past the caches' size, at once to the size for the stations expected:
    // every growth beyond them moves the whole table, a miss a station.
    int bits = bits_ + 1;
    if ((std::size_t(1) << bits) > kDirectSlots) {
        bits = std::max(bits, bitsFor(expected_));
    }
    std::vector<std::uint64_t> old(std::size_t(1) << bits, 0);
    old.swap(slots_);
    bits_ = bits;
    direct_ = slots_.size() <= kDirectSlots;
    for (std::uint64_t slot : old) {
        if (slot == 0) {
            continue;
        }
        std::size_t i = slotOf(static_cast<std::uint32_t>(slot >> 32));
        while (slots_[i] != 0) {
            i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = slot;
    }
}

} // namespace nimb
