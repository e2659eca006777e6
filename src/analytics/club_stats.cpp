/*
 * Turns recorded shots into per-shot numbers, per-club averages, bag gapping, session averages,
 * dispersion groups and fitting statistics. Each shot is a JSON object with a top level, a coach
 * section and an imperial section inside that. Each reader names the members it wants at each
 * level through compile-time key tables, and members_of finds them in one pass per object.
 * read_top runs first so a shot can be dropped on its club or exclusion before read_sections
 * descends. Values come from a fixed fallback order of sources, with carry and offline turned by
 * the aim offset, and long passes over the history prefetch later records through Lookahead.
 */
#include "analytics/club_stats.h"

#include "analytics/plausibility.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <numeric>
#include <span>

namespace twk {

namespace {

// Converts the coach section's metres to yards: 137.16 m × 1.09361 ≈ 150 yd.
constexpr double YARDS_PER_METRE = 1.09361;
// Converts metres per second to mph: 60 m/s × 2.236936 ≈ 134.2 mph.
constexpr double MPH_PER_MPS = 2.236936;
// Group name in dispersion_groups for a shot whose club label is missing, empty or of another
// type.
constexpr const char* DEFAULT_CLUB = "7 Iron";

// A fixed set of member names, bucketed by length at compile time: telling a record's member
// apart then costs one lookup and rarely more than one comparison, which matters when a ladder
// reads every shot of the history on each draw.
template <size_t N> class KeyTable {
public:
    // Longest member name accepted; start_ holds one slot for each length from 0 to 48, plus one
    // end slot.
    static constexpr size_t MAX_LENGTH = 48;

    // Only the names at the wanted positions are looked for; the others stay unread, so a
    // reader pays for no member it does not use.
    template <class Index, size_t M>
    consteval KeyTable(const std::array<std::string_view, N>& names, const std::array<Index, M>& wanted)
        : names_(names) {
        // Counting pass: each wanted name adds one to the slot after its length. After the prefix
        // sums below, start_[len] is where names of that length begin and start_[len + 1] is where
        // they end. An empty or too long name throws, which in a consteval constructor stops
        // compilation.
        for (Index i : wanted) {
            const std::string_view name = names[static_cast<size_t>(i)];
            if (name.empty() || name.size() > MAX_LENGTH) throw "member name unfit for the table";
            ++start_[name.size() + 1];
        }
        // Example: wanted lengths 4, 4 and 5 put counts 2 and 1 in slots 5 and 6. The sums then
        // give start_[4] = 0, start_[5] = 2 and start_[6] = 3.
        for (size_t length = 1; length < start_.size(); ++length)
            start_[length] += start_[length - 1];
        // Placement pass: next[len] is the next free place in that length's bucket, so order_
        // holds the wanted positions grouped by length, each group in the order the names were
        // wanted.
        std::array<size_t, MAX_LENGTH + 2> next = start_;
        for (Index i : wanted)
            order_[next[names[static_cast<size_t>(i)].size()]++] = static_cast<size_t>(i);
    }

    // The name's position in the table, or N.
    size_t find(std::string_view key) const {
        // A key outside 1 to 48 characters can be in no bucket and would index past start_.
        if (key.empty() || key.size() > MAX_LENGTH) return N;
        // A name that was not wanted is never placed in its bucket, so it falls through to N like
        // any unknown key.
        for (size_t k = start_[key.size()]; k < start_[key.size() + 1]; ++k) {
            const std::string_view name = names_[order_[k]];
            // The first letter settles most mismatches without a call into memcmp.
            if (name.front() == key.front() && name == key) return order_[k];
        }
        return N;
    }

private:
    // Holds every name, wanted or not, because order_ stores positions into this array.
    std::array<std::string_view, N> names_;
    std::array<size_t, MAX_LENGTH + 2> start_{};
    std::array<size_t, N> order_{};
};

// One pointer per member position, null when the object lacks that member or the reader does not
// want it.
template <size_t N> using Members = std::array<const Json*, N>;

// The members a reader wants, found in one pass over the object.
template <size_t N> Members<N> members_of(const Json* object, const KeyTable<N>& table) {
    Members<N> found{};
    // A missing or non-object section yields all null members, so callers can pass a null section
    // pointer straight through.
    if (object == nullptr || !object->is_object()) return found;
    for (const auto& [key, value] : object->get_ref<const Json::object_t&>()) {
        const size_t index = table.find(key);
        // Unknown and unwanted keys come back as N and are skipped.
        if (index < N) found[index] = &value;
    }
    return found;
}

namespace top_key {
// Each enumerator is the position of its name in NAMES below, so the two lists must stay in the
// same order. count sizes every table and Members array.
enum : size_t {
    club,
    excluded,
    ball,
    coach,
    carry,
    carry_distance_yards,
    carry_distance,
    total,
    total_distance_yards,
    total_distance,
    ball_speed,
    ball_speed_mph,
    ball_speed_mps,
    club_speed,
    club_speed_mph,
    smash,
    smash_factor,
    vertical_launch,
    launch_angle,
    launch_angle_degrees,
    total_spin_rpm,
    total_spin,
    spin_rate_rpm,
    offline,
    offline_distance_yards,
    offline_yards,
    horizontal_launch,
    face_closure_rate_dps,
    closure_rate,
    angle_of_attack,
    dynamic_loft,
    count
};
constexpr std::array<std::string_view, count> NAMES{
    "club",
    "excluded",
    "ball",
    "open_golf_coach",
    "carry",
    "carry_distance_yards",
    "carry_distance",
    "total",
    "total_distance_yards",
    "total_distance",
    "ball_speed",
    "ball_speed_mph",
    "ball_speed_meters_per_second",
    "club_speed",
    "club_speed_mph",
    "smash",
    "smash_factor",
    "vertical_launch_angle_degrees",
    "launch_angle",
    "launch_angle_degrees",
    "total_spin_rpm",
    "total_spin",
    "spin_rate_rpm",
    "offline",
    "offline_distance_yards",
    "offline_yards",
    "horizontal_launch_angle_degrees",
    "face_closure_rate_dps",
    "closure_rate",
    "angle_of_attack_degrees",
    "dynamic_loft_degrees",
};
// The keys the flat metrics read at the top level; ball and horizontal launch are left out because
// metrics_of never reads them.
constexpr KeyTable<count> METRICS{NAMES, std::array{club,
                                                    excluded,
                                                    coach,
                                                    carry,
                                                    carry_distance_yards,
                                                    carry_distance,
                                                    total,
                                                    total_distance_yards,
                                                    total_distance,
                                                    ball_speed,
                                                    ball_speed_mph,
                                                    ball_speed_mps,
                                                    club_speed,
                                                    club_speed_mph,
                                                    smash,
                                                    smash_factor,
                                                    vertical_launch,
                                                    launch_angle,
                                                    launch_angle_degrees,
                                                    total_spin_rpm,
                                                    total_spin,
                                                    spin_rate_rpm,
                                                    offline,
                                                    offline_distance_yards,
                                                    offline_yards}};
// Session averages read only these at the top level, with horizontal launch giving the start line;
// everything else comes from the two sections.
constexpr KeyTable<count> AVERAGES{NAMES,
                                   std::array{club, excluded, coach, vertical_launch, horizontal_launch}};
// The top-level rate, attack and loft keys serve as fallbacks for the coach values. Ball speed in
// metres per second, launch and spin feed the smash clamp check.
constexpr KeyTable<count> FITTING{NAMES, std::array{club, excluded, coach, ball_speed_mps, vertical_launch,
                                                    total_spin_rpm, face_closure_rate_dps, closure_rate,
                                                    angle_of_attack, dynamic_loft}};
// Dispersion needs no club at the top level, only the exclusion and the way into the sections.
constexpr KeyTable<count> DISPERSION{NAMES, std::array{excluded, coach}};
// Whose shot it is, for readers that pass over most of the history.
constexpr KeyTable<count> OWNER{NAMES, std::array{club, excluded}};
} // namespace top_key

namespace coach_key {
// Positions in coach_key::NAMES, kept in the same order as that list.
enum : size_t {
    carry_m,
    offline_m,
    total_m,
    club_speed_mps,
    smash_factor,
    vertical_launch,
    total_spin_rpm,
    sidespin_rpm,
    spin_axis,
    club_path,
    face_to_path,
    descent,
    face_closure_rate_dps,
    angle_of_attack,
    dynamic_loft,
    us,
    count
};
constexpr std::array<std::string_view, count> NAMES{
    "carry_distance_meters",
    "offline_distance_meters",
    "total_distance_meters",
    "club_speed_meters_per_second",
    "smash_factor",
    "vertical_launch_angle_degrees",
    "total_spin_rpm",
    "sidespin_rpm",
    "spin_axis_degrees",
    "club_path_degrees",
    "club_face_to_path_degrees",
    "descent_angle_degrees",
    "face_closure_rate_dps",
    "angle_of_attack_degrees",
    "dynamic_loft_degrees",
    "us_customary_units",
};
// The metric readers need the device's own metric values only where the imperial and flat ones
// are missing, so those are looked up in a second pass only then.
constexpr KeyTable<count> METRICS{NAMES, std::array{smash_factor, total_spin_rpm, us}};
// Looked up lazily by metrics_of, the first time a metric has neither an imperial nor a flat
// value.
constexpr KeyTable<count> METRIC_FALLBACKS{
    NAMES, std::array{carry_m, offline_m, total_m, club_speed_mps, vertical_launch}};
constexpr KeyTable<count> AVERAGES{NAMES, std::array{smash_factor, total_spin_rpm, sidespin_rpm, spin_axis,
                                                     club_path, face_to_path, descent, us}};
constexpr KeyTable<count> FITTING{NAMES,
                                  std::array{smash_factor, total_spin_rpm, spin_axis, face_to_path,
                                             face_closure_rate_dps, angle_of_attack, dynamic_loft, us}};
// Dispersion reads only the imperial section inside the coach section.
constexpr KeyTable<count> DISPERSION{NAMES, std::array{us}};
} // namespace coach_key

namespace us_key {
// Positions in us_key::NAMES, kept in the same order as that list.
enum : size_t { carry_yd, offline_yd, total_yd, ball_speed_mph, club_speed_mph, peak_height_yd, count };
constexpr std::array<std::string_view, count> NAMES{
    "carry_distance_yards", "offline_distance_yards", "total_distance_yards",
    "ball_speed_mph",       "club_speed_mph",         "peak_height_yards",
};
constexpr KeyTable<count> METRICS{NAMES,
                                  std::array{carry_yd, offline_yd, total_yd, ball_speed_mph, club_speed_mph}};
// ALL adds peak height, which the averages and fitting readers use and the flat metrics do not.
constexpr KeyTable<count> ALL{
    NAMES, std::array{carry_yd, offline_yd, total_yd, ball_speed_mph, club_speed_mph, peak_height_yd}};
} // namespace us_key

// The members found for one shot at each of the three levels; coach and us stay all null until
// read_sections runs.
struct ShotReading {
    Members<top_key::count> top{};
    Members<coach_key::count> coach{};
    Members<us_key::count> us{};
};

// The members one kind of reader looks for at each level of the record.
struct Reader {
    const KeyTable<top_key::count>& top;
    const KeyTable<coach_key::count>& coach;
    const KeyTable<us_key::count>& us;
};
// A shot read with one reader may only be indexed at the members that reader's tables wanted,
// since every other slot stays null.
constexpr Reader METRIC_READER{top_key::METRICS, coach_key::METRICS, us_key::METRICS};
constexpr Reader AVERAGES_READER{top_key::AVERAGES, coach_key::AVERAGES, us_key::ALL};
constexpr Reader FITTING_READER{top_key::FITTING, coach_key::FITTING, us_key::ALL};
constexpr Reader DISPERSION_READER{top_key::DISPERSION, coach_key::DISPERSION, us_key::ALL};

// The top level first: most readers decide from the club and the exclusion whether to go on.
ShotReading read_top(const Json& shot, const Reader& reader) {
    ShotReading reading;
    reading.top = members_of(&shot, reader.top);
    return reading;
}

void read_sections(ShotReading& reading, const Reader& reader) {
    // The imperial section is found inside the coach section, so the coach members must be read
    // first. A missing coach section leaves both levels null.
    reading.coach = members_of(reading.top[top_key::coach], reader.coach);
    reading.us = members_of(reading.coach[coach_key::us], reader.us);
}

// The history is far larger than the cache, and every record is a tree of separate allocations,
// so reading one shot is a chain of memory waits: the record, its members, the device section,
// its members, the imperial section, its members. Asking for the next level of the records a few
// places ahead lets those waits overlap with the work on the current one.
class Lookahead {
public:
    explicit Lookahead(ShotSpan shots) : shots_(shots) {}

    // For readers that look at the top level of most records.
    void records(size_t i) const {
        // Deeper levels are requested for nearer records: the record object 16 ahead and its
        // member storage 8 ahead, by which time the object itself has usually arrived.
        fetch_object(at(i + 16));
        fetch_members(at(i + 8));
    }

    // For readers that go into the sections of most records.
    void sections(size_t i) const {
        records(i);
        // The section lookups run find_member on records requested in earlier iterations: the
        // coach section's members 4 ahead, and the imperial section inside it 2 ahead.
        fetch_members(section(at(i + 4), OGC));
        fetch_members(section(section(at(i + 2), OGC), US_UNITS));
    }

private:
    static void fetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
        // Only a hint: it does not fault on the address and changes no result, so builds without
        // it behave the same.
        __builtin_prefetch(address);
#else
        (void)address;
#endif
    }

    // Requests the object's member container, not the values it points to.
    static void fetch_object(const Json* object) {
        if (object != nullptr && object->is_object()) fetch(&object->get_ref<const Json::object_t&>());
    }

    static void fetch_members(const Json* object) {
        if (object == nullptr || !object->is_object()) return;
        const auto& members = object->get_ref<const Json::object_t&>();
        // Walks the members' contiguous storage in 64-byte steps, one typical cache line each.
        const char* first = reinterpret_cast<const char*>(members.data());
        const char* end = reinterpret_cast<const char*>(members.data() + members.size());
        for (const char* line = first; line < end; line += 64)
            fetch(line);
    }

    static const Json* section(const Json* object, std::string_view key) {
        return object != nullptr ? find_member(*object, key) : nullptr;
    }

    const Json* at(size_t i) const {
        // An index past the end gives null, which every fetch helper ignores, so the last records
        // of a span need no special case.
        return i < shots_.size() ? shots_[i] : nullptr;
    }

    ShotSpan shots_;
};

std::optional<double> number(const Json* value) {
    // Only finite numbers count; a string, null, NaN or infinity reads as absent.
    if (value == nullptr || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// A boolean counts as itself and any non-zero number as excluded. A missing member, a string or
// any other type leaves the shot included.
bool excluded(const Json* value) {
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    return false;
}

// The aim offset and the turn of the landing point it asks for, worked out once per call.
struct Aim {
    explicit Aim(double aim_offset_deg) {
        // The stored offset is clamped already, but a NaN must not turn every reading NaN.
        offset_deg = std::isfinite(aim_offset_deg) ? aim_offset_deg : 0.0;
        // The negated offset in radians turns the landing point back by the aim offset. For 2°,
        // sin_a ≈ -0.0349 and cos_a ≈ 0.9994.
        const double a = -offset_deg * std::numbers::pi / 180.0;
        cos_a = std::cos(a);
        sin_a = std::sin(a);
    }
    double offset_deg = 0.0;
    double cos_a = 1.0;
    double sin_a = 0.0;
};

// The landing point as the corrected view holds it. A section that has the offline key (any
// value) has its pair turned about the tee by the offset, absent or unreadable values counting
// as 0: the offline is then always set, the carry only when the section had that key.
struct Landing {
    std::optional<double> carry;
    std::optional<double> offline;
};

Landing corrected_landing(const Json* carry, const Json* offline, const Aim& aim) {
    // With no offset, or no offline key to turn, both values pass through unchanged and either may
    // be absent.
    if (aim.offset_deg == 0.0 || offline == nullptr) return {number(carry), number(offline)};
    const double c = number(carry).value_or(0.0);
    const double o = number(offline).value_or(0.0);
    Landing landing;
    // Example with a 2° offset: carry 150 and offline 0 give offline 150 × -0.0349 ≈ -5.2 and
    // carry ≈ 149.9.
    landing.offline = c * aim.sin_a + o * aim.cos_a;
    if (carry != nullptr) landing.carry = c * aim.cos_a - o * aim.sin_a;
    return landing;
}

// Gives the horizontal launch measured from the aim line: a 3° launch with a 2° offset gives 1°.
// Absent when the top level has no finite horizontal launch.
std::optional<double> corrected_start_line(const ShotReading& reading, const Aim& aim) {
    const auto angle = number(reading.top[top_key::horizontal_launch]);
    if (!angle) return std::nullopt;
    return *angle - aim.offset_deg;
}

// The first of the values that is present and not zero; when none is, the last one.
std::optional<double> first_non_zero(std::initializer_list<std::optional<double>> values) {
    // Examples: {absent, 0, 150} gives 150. {0, absent} gives absent, because the last value is
    // returned even when an earlier zero was present.
    std::optional<double> last;
    for (const auto& value : values) {
        last = value;
        if (last && *last != 0.0) return last;
    }
    return last;
}

// True for both an absent value and an explicit zero; used where a zero counts as no reading.
bool absent_or_zero(const std::optional<double>& value) {
    return value.value_or(0.0) == 0.0;
}

// The flat metrics, keyed and falling back exactly as extract_metrics_from_view reads the
// corrected view.
ShotNumbers metrics_of(const ShotReading& r, const Aim& aim) {
    ShotNumbers m;
    const Landing us_landing = corrected_landing(r.us[us_key::carry_yd], r.us[us_key::offline_yd], aim);
    // The fallback members of the coach section are looked up at most once per shot, and only if
    // some metric reaches them.
    std::optional<Members<coach_key::count>> fallbacks;
    const auto metric_member = [&](size_t key) {
        if (!fallbacks) fallbacks = members_of(r.top[top_key::coach], coach_key::METRIC_FALLBACKS);
        return (*fallbacks)[key];
    };
    const auto metric_landing = [&] {
        return corrected_landing(metric_member(coach_key::carry_m), metric_member(coach_key::offline_m), aim);
    };
    const auto top_value = [&](size_t key) { return number(r.top[key]); };

    // Carry is taken from the first source that has it: the imperial section (even a zero there
    // stands), then the first non-zero flat key, then the coach metres converted, as 137.16 m to
    // 150 yd. With none, it is 0.
    auto carry = us_landing.carry;
    if (!carry)
        carry = first_non_zero({top_value(top_key::carry), top_value(top_key::carry_distance_yards),
                                top_value(top_key::carry_distance)});
    if (!carry) {
        if (const auto metres = metric_landing().carry; !absent_or_zero(metres))
            carry = *metres * YARDS_PER_METRE;
    }
    m.carry = carry.value_or(0.0);

    auto total = number(r.us[us_key::total_yd]);
    if (!total)
        total = first_non_zero({top_value(top_key::total), top_value(top_key::total_distance_yards),
                                top_value(top_key::total_distance)});
    if (!total) {
        if (const auto metres = number(metric_member(coach_key::total_m)); !absent_or_zero(metres))
            total = *metres * YARDS_PER_METRE;
    }
    // A total that is absent, zero or negative becomes the carry plus 5%: carry 150 gives 157.5.
    m.total = total && *total > 0.0 ? *total : m.carry * 1.05;

    auto ball = number(r.us[us_key::ball_speed_mph]);
    if (!ball) ball = first_non_zero({top_value(top_key::ball_speed), top_value(top_key::ball_speed_mph)});
    // Unlike carry, a zero ball speed from the earlier sources is also replaced, by the top-level
    // metres per second: 60 m/s gives about 134.2 mph.
    if (absent_or_zero(ball)) {
        if (const auto mps = top_value(top_key::ball_speed_mps); !absent_or_zero(mps))
            ball = *mps * MPH_PER_MPS;
    }
    m.ball_speed = ball.value_or(0.0);

    auto club = number(r.us[us_key::club_speed_mph]);
    if (!club) club = first_non_zero({top_value(top_key::club_speed), top_value(top_key::club_speed_mph)});
    if (absent_or_zero(club)) {
        if (const auto mps = number(metric_member(coach_key::club_speed_mps)); !absent_or_zero(mps))
            club = *mps * MPH_PER_MPS;
    }
    m.club_speed = club.value_or(0.0);

    auto smash = number(r.coach[coach_key::smash_factor]);
    if (!smash) smash = first_non_zero({top_value(top_key::smash), top_value(top_key::smash_factor)});
    // Derived only when club speed is positive, which keeps the division finite: 130 mph ball
    // speed over 90 mph club speed gives about 1.44.
    if (absent_or_zero(smash) && m.club_speed > 0.0) smash = m.ball_speed / m.club_speed;
    m.smash = smash.value_or(0.0);

    // Launch prefers the top-level vertical launch, then the flat keys, then the coach section's
    // own angle, which is taken even when it is absent or zero.
    auto launch = top_value(top_key::vertical_launch);
    if (!launch) {
        launch = first_non_zero({top_value(top_key::launch_angle), top_value(top_key::launch_angle_degrees)});
        if (absent_or_zero(launch)) launch = number(metric_member(coach_key::vertical_launch));
    }
    m.launch_angle = launch.value_or(0.0);

    // Spin has no converted fallback; with no source it is 0.
    auto spin = number(r.coach[coach_key::total_spin_rpm]);
    if (!spin)
        spin = first_non_zero({top_value(top_key::total_spin_rpm), top_value(top_key::total_spin),
                               top_value(top_key::spin_rate_rpm)});
    m.total_spin = spin.value_or(0.0);

    // Offline follows the same order as carry, with the turned imperial value first.
    auto offline = us_landing.offline;
    if (!offline)
        offline = first_non_zero({top_value(top_key::offline), top_value(top_key::offline_distance_yards),
                                  top_value(top_key::offline_yards)});
    if (!offline) {
        if (const auto metres = metric_landing().offline; !absent_or_zero(metres))
            offline = *metres * YARDS_PER_METRE;
    }
    m.offline = offline.value_or(0.0);
    return m;
}

// Whether the plausibility check reports the smash factor as clamped, judged from the top-level
// ball speed in m/s, vertical launch and spin.
bool smash_clamped(const ShotReading& r) {
    return compute_smash_confidence(r.top[top_key::ball_speed_mps], r.top[top_key::vertical_launch],
                                    r.top[top_key::total_spin_rpm])
        .clamped;
}

double mean(std::span<const double> values) {
    // An empty span gives 0 rather than dividing by zero.
    if (values.empty()) return 0.0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double population_deviation(std::span<const double> values) {
    // Divides by n, not n - 1, and gives 0 for fewer than two values. Example: {10, 14} has mean
    // 12 and squares 8, so the deviation is √(8 / 2) = 2.
    if (values.size() < 2) return 0.0;
    const double centre = mean(values);
    double squares = 0.0;
    for (double value : values)
        squares += (value - centre) * (value - centre);
    return std::sqrt(squares / static_cast<double>(values.size()));
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    // A blank or empty text trims to an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

char lower(char c) {
    // ASCII only; every other byte, including those of multi-byte characters, is compared as it
    // is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A club name as names are compared: without surrounding blanks and in lower case, so that a
// club typed "7 iron " on another day is the same club. A blank name is no club.
std::string folded_club(std::string_view name) {
    return to_lower_ascii(trimmed(name));
}

// Compares a raw shot club with an already folded name, trimming and lowering on the fly without
// building a string. An empty folded name matches nothing.
bool is_folded_club(std::string_view shot_club, std::string_view folded) {
    shot_club = trimmed(shot_club);
    if (folded.empty() || shot_club.size() != folded.size()) return false;
    for (size_t i = 0; i < folded.size(); ++i) {
        if (lower(shot_club[i]) != folded[i]) return false;
    }
    return true;
}

// Returns a pointer into the record, valid only while the record lives; null for a missing or
// non-string value.
const std::string* text_of(const Json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Running sums of one club's metrics.
struct ClubTally {
    // Carries are kept one by one for the minimum, maximum and deviation; the other metrics need
    // only their sums.
    std::vector<double> carries;
    double total = 0.0;
    double ball_speed = 0.0;
    double club_speed = 0.0;
    double smash = 0.0;
    double launch = 0.0;
    double spin = 0.0;
    double offline = 0.0;
    // Starts true, so a club is marked clamped only when each of its shots was.
    bool all_clamped = true;

    void add(const ShotReading& reading, const Aim& aim) {
        const ShotNumbers m = metrics_of(reading, aim);
        carries.push_back(m.carry);
        total += m.total;
        ball_speed += m.ball_speed;
        club_speed += m.club_speed;
        smash += m.smash;
        launch += m.launch_angle;
        spin += m.total_spin;
        offline += m.offline;
        all_clamped = all_clamped && smash_clamped(reading);
    }

    ClubStats stats() const {
        ClubStats s;
        s.shot_count = carries.size();
        // A club without shots returns only its zero count and default fields.
        if (carries.empty()) return s;
        const double n = static_cast<double>(carries.size());
        s.avg_carry = mean(carries);
        s.min_carry = *std::min_element(carries.begin(), carries.end());
        s.max_carry = *std::max_element(carries.begin(), carries.end());
        s.std_carry = population_deviation(carries);
        s.avg_total = total / n;
        s.avg_ball_speed = ball_speed / n;
        s.avg_club_speed = club_speed / n;
        s.avg_smash = smash / n;
        s.avg_launch = launch / n;
        s.avg_spin = spin / n;
        s.avg_offline = offline / n;
        s.smash_clamped = all_clamped;
        return s;
    }
};

// After sorting, the upper club is the longer one, so delta is the carry drop to the next club.
// The thresholds are compared in yards, and the text shows one decimal, as in "+12.3y gap".
GappingStep gap_between(const GappingClub& upper, const GappingClub& lower) {
    GappingStep step;
    step.from_club = upper.name;
    step.to_club = lower.name;
    step.delta = upper.stats.avg_carry - lower.stats.avg_carry;
    const std::string yards = format_number("%.1f", step.delta);
    if (step.delta < GAP_COLLISION_BELOW_YDS) {
        step.status = GapStatus::collision;
        step.status_text = "Collision (" + yards + "y)";
        step.tone = Tone::danger;
    } else if (step.delta > GAP_WIDE_ABOVE_YDS) {
        step.status = GapStatus::wide;
        step.status_text = "Wide Gap (+" + yards + "y)";
        step.tone = Tone::warning;
    } else {
        step.status = GapStatus::healthy;
        step.status_text = "+" + yards + "y gap";
        step.tone = Tone::accent_text;
    }
    return step;
}

void grade_steps(BagGapping& gapping) {
    std::vector<double> deltas;
    deltas.reserve(gapping.steps.size());
    for (const GappingStep& step : gapping.steps)
        deltas.push_back(step.delta);
    gapping.mean_gap = mean(deltas);
    // Fewer than three steps, that is fewer than four clubs with shots, give no grade, though the
    // mean gap is still set.
    if (deltas.size() < 3) {
        gapping.consistency_grade = "Insufficient Data";
        gapping.consistency_tone = Tone::text_3;
        return;
    }
    const double deviation = population_deviation(deltas);
    // Grades by the deviation of the steps: steps of 10, 12 and 14 have a deviation of about 1.63
    // and grade A, while a deviation of 7 grades C.
    if (deviation <= 3.5) {
        gapping.consistency_grade = "A (Optimal Gapping)";
        gapping.consistency_tone = Tone::accent_text;
    } else if (deviation <= 6.0) {
        gapping.consistency_grade = "B (Good Gapping)";
        gapping.consistency_tone = Tone::accent_line;
    } else if (deviation <= 9.0) {
        gapping.consistency_grade = "C (Variable Gapping)";
        gapping.consistency_tone = Tone::warning;
    } else {
        gapping.consistency_grade = "D (Irregular Steps)";
        gapping.consistency_tone = Tone::danger;
    }
}

// No filter, or the all-clubs value, passes every club; otherwise the match is exact and
// case-sensitive.
bool passes_filter(const std::string& club, std::optional<std::string_view> filter) {
    return !filter || *filter == ALL_CLUBS || club == *filter;
}

// A club or ball as the series name shows it: the text, a number written out, or nothing.
std::optional<std::string> label_of(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) {
        // An empty string counts as no label, so the caller's default applies.
        if (value->get_ref<const std::string&>().empty()) return std::nullopt;
        return value->get<std::string>();
    }
    if (value->is_number()) return scalar_text(*value);
    return std::nullopt;
}

// A value that reads the same for either hand (attack angle, loft, closure rate): a pair gives
// its right-handed entry.
std::optional<double> unhanded(const Json* value) {
    // A pair without a readable right-handed entry gives absent.
    if (value != nullptr && value->is_object()) return number(find_member(*value, "right_handed"));
    return number(value);
}

std::optional<double> for_golfer(const Json* value, bool is_left_handed) {
    // Drops a non-finite result from handed_number, so a NaN never enters a sum.
    const auto resolved = handed_number(value, is_left_handed);
    return resolved && std::isfinite(*resolved) ? resolved : std::nullopt;
}

struct Spread {
    double mean = 0.0;
    double deviation = 0.0;
};

// Mean and population deviation; with fewer than two values the metric's usual spread stands
// in, since one swing says nothing about how far the next one strays.
Spread spread_of(const std::vector<double>& values, double default_deviation) {
    // One value gives itself as the mean and no values give 0, both with the default deviation.
    if (values.size() < 2) return {values.empty() ? 0.0 : values.front(), default_deviation};
    return {mean(values), population_deviation(values)};
}

} // namespace

bool is_excluded(const Json& shot) {
    return excluded(find_member(shot, "excluded"));
}

ShotNumbers extract_shot_metrics(const Json& shot, double aim_offset_deg) {
    // A non-object shot gives default ShotNumbers.
    if (!shot.is_object()) return {};
    ShotReading reading = read_top(shot, METRIC_READER);
    read_sections(reading, METRIC_READER);
    return metrics_of(reading, Aim(aim_offset_deg));
}

ClubStats get_bag_club_stats(ShotSpan shots, std::string_view club_name, double aim_offset_deg) {
    const Aim aim(aim_offset_deg);
    // Folding the name once lets each shot be compared without allocating.
    const std::string folded = folded_club(club_name);
    ClubTally tally;
    const Lookahead lookahead(shots);
    for (size_t i = 0; i < shots.size(); ++i) {
        // Only the top level is requested ahead, since most shots belong to other clubs and are
        // dropped after the owner lookup.
        lookahead.records(i);
        const Json* shot = shots[i];
        if (shot == nullptr || !shot->is_object()) continue;
        // A cheap first pass with the OWNER table reads just the club and the exclusion. Only a
        // matching shot is read again with the full metric tables.
        const auto owner = members_of(shot, top_key::OWNER);
        const std::string* club = text_of(owner[top_key::club]);
        if (club == nullptr || excluded(owner[top_key::excluded]) || !is_folded_club(*club, folded)) continue;
        ShotReading reading = read_top(*shot, METRIC_READER);
        read_sections(reading, METRIC_READER);
        tally.add(reading, aim);
    }
    return tally.stats();
}

BagGapping calculate_bag_gapping(ShotSpan shots, const Json& bag, double aim_offset_deg) {
    const Aim aim(aim_offset_deg);
    // Bag records that differ only in case or blanks share one tally, as they share the shots.
    struct BagEntry {
        const Json* record;
        std::string name;
        size_t tally;
    };
    // Each bag record keeps its own name and position but points at the tally shared by its folded
    // name, so "7 Iron" and "7 iron " show the same statistics.
    std::vector<BagEntry> entries;
    std::vector<std::string> tally_names; // folded
    if (bag.is_array()) {
        for (const Json& record : bag) {
            const std::string* name = text_of(find_member(record, "name"));
            if (name == nullptr) continue;
            std::string folded = folded_club(*name);
            // Records with a missing, non-string or blank name are left out of the gapping.
            if (folded.empty()) continue;
            const auto known = std::find(tally_names.begin(), tally_names.end(), folded);
            const size_t index = static_cast<size_t>(known - tally_names.begin());
            if (known == tally_names.end()) tally_names.push_back(std::move(folded));
            entries.push_back({&record, *name, index});
        }
    }

    // One tally for each distinct folded name, indexed the same way as tally_names.
    std::vector<ClubTally> tallies(tally_names.size());
    const Lookahead lookahead(shots);
    for (size_t i = 0; i < shots.size(); ++i) {
        // Sections are requested ahead too, since every shot of a bag club is read down to the
        // imperial section.
        lookahead.sections(i);
        const Json* shot = shots[i];
        if (shot == nullptr || !shot->is_object()) continue;
        ShotReading reading = read_top(*shot, METRIC_READER);
        const std::string* club = text_of(reading.top[top_key::club]);
        if (club == nullptr || excluded(reading.top[top_key::excluded])) continue;
        const std::string_view name = trimmed(*club);
        // A linear search over the folded names; a shot whose club is not in the bag is skipped
        // before its sections are read.
        const auto known =
            std::find_if(tally_names.begin(), tally_names.end(),
                         [&](const std::string& folded) { return is_folded_club(name, folded); });
        if (known == tally_names.end()) continue;
        read_sections(reading, METRIC_READER);
        tallies[static_cast<size_t>(known - tally_names.begin())].add(reading, aim);
    }

    BagGapping gapping;
    for (const BagEntry& entry : entries) {
        const ClubTally& tally = tallies[entry.tally];
        // A bag club with no shots gets no entry and no step.
        if (tally.carries.empty()) continue;
        GappingClub club;
        club.name = entry.name;
        const std::string* category = text_of(find_member(*entry.record, "category"));
        // A missing category reads as "Irons" and a missing loft as 0.
        club.category = category != nullptr ? *category : "Irons";
        club.loft_deg = number(find_member(*entry.record, "loft_deg")).value_or(0.0);
        club.stats = tally.stats();
        gapping.clubs.push_back(std::move(club));
    }
    // Sorts longest average carry first. The sort is stable, so clubs with equal carry keep their
    // bag order.
    std::stable_sort(
        gapping.clubs.begin(), gapping.clubs.end(),
        [](const GappingClub& a, const GappingClub& b) { return a.stats.avg_carry > b.stats.avg_carry; });
    for (size_t i = 1; i < gapping.clubs.size(); ++i)
        gapping.steps.push_back(gap_between(gapping.clubs[i - 1], gapping.clubs[i]));
    grade_steps(gapping);
    return gapping;
}

std::optional<SessionAverages> calculate_session_averages(ShotSpan session_shots,
                                                          std::optional<std::string_view> club_filter,
                                                          bool is_left_handed, double aim_offset_deg) {
    const Aim aim(aim_offset_deg);
    // The filter match here is exact and case-sensitive, unlike the folded matching of the bag
    // readers.
    const bool every_club = !club_filter || *club_filter == ALL_CLUBS;
    SessionAverages sums;
    for (const Json* shot : session_shots) {
        if (shot == nullptr || !shot->is_object()) continue;
        ShotReading r = read_top(*shot, AVERAGES_READER);
        if (excluded(r.top[top_key::excluded])) continue;
        if (!every_club) {
            const std::string* club = text_of(r.top[top_key::club]);
            if (club == nullptr || *club != *club_filter) continue;
        }
        read_sections(r, AVERAGES_READER);
        const Landing landing = corrected_landing(r.us[us_key::carry_yd], r.us[us_key::offline_yd], aim);
        ++sums.count;
        sums.ball_speed += number(r.us[us_key::ball_speed_mph]).value_or(0.0);
        sums.club_speed += number(r.us[us_key::club_speed_mph]).value_or(0.0);
        // Each counted shot adds to every sum: a missing value adds 0, and a missing smash factor
        // adds 1.0.
        sums.smash += number(r.coach[coach_key::smash_factor]).value_or(1.0);
        sums.launch_angle += number(r.top[top_key::vertical_launch]).value_or(0.0);
        sums.total_spin += number(r.coach[coach_key::total_spin_rpm]).value_or(0.0);
        sums.carry += landing.carry.value_or(0.0);
        sums.total += number(r.us[us_key::total_yd]).value_or(0.0);
        sums.push_pull += corrected_start_line(r, aim).value_or(0.0);
        sums.sidespin += number(r.coach[coach_key::sidespin_rpm]).value_or(0.0);
        sums.spin_axis += number(r.coach[coach_key::spin_axis]).value_or(0.0);
        // Path and face-to-path are resolved for the golfer's hand through handed_number.
        sums.club_path += for_golfer(r.coach[coach_key::club_path], is_left_handed).value_or(0.0);
        sums.face_to_path += for_golfer(r.coach[coach_key::face_to_path], is_left_handed).value_or(0.0);
        sums.descent += number(r.coach[coach_key::descent]).value_or(0.0);
        sums.apex += number(r.us[us_key::peak_height_yd]).value_or(0.0);
        sums.offline += landing.offline.value_or(0.0);
    }
    // No counted shot gives no averages, instead of a division by zero.
    if (sums.count == 0) return std::nullopt;
    const double n = static_cast<double>(sums.count);
    // The sums are copied and each of the fifteen averaged fields is divided by the count; count
    // itself stays the number of shots.
    SessionAverages a = sums;
    for (double* value : {&a.ball_speed, &a.club_speed, &a.smash, &a.launch_angle, &a.total_spin, &a.carry,
                          &a.total, &a.push_pull, &a.sidespin, &a.spin_axis, &a.club_path, &a.face_to_path,
                          &a.descent, &a.apex, &a.offline})
        *value /= n;
    return a;
}

std::optional<double> session_dispersion_yds(ShotSpan session_shots, double aim_offset_deg) {
    const Aim aim(aim_offset_deg);
    std::vector<double> offlines;
    for (const Json* shot : session_shots) {
        if (shot == nullptr || !shot->is_object()) continue;
        ShotReading r = read_top(*shot, DISPERSION_READER);
        if (excluded(r.top[top_key::excluded])) continue;
        read_sections(r, DISPERSION_READER);
        // Only shots whose imperial section gives an offline value count. With a non-zero offset
        // any offline key counts, and an unreadable value counts as 0.
        if (const auto offline =
                corrected_landing(r.us[us_key::carry_yd], r.us[us_key::offline_yd], aim).offline)
            offlines.push_back(*offline);
    }
    // Fewer than two shots give no dispersion, rather than a deviation of 0.
    if (offlines.size() < 2) return std::nullopt;
    return population_deviation(offlines);
}

std::vector<DispersionGroup>
dispersion_groups(ShotSpan session_shots, std::optional<std::string_view> club_filter, bool split_by_ball) {
    std::vector<DispersionGroup> groups;
    // The position is the shot's index in session_shots, skipped shots included, so each group can
    // point back to the original order.
    for (size_t position = 0; position < session_shots.size(); ++position) {
        const Json* shot = session_shots[position];
        if (shot == nullptr || !shot->is_object() || is_excluded(*shot)) continue;
        // A shot without a usable club label is grouped and filtered as "7 Iron".
        const std::string club = label_of(find_member(*shot, "club")).value_or(DEFAULT_CLUB);
        if (!passes_filter(club, club_filter)) continue;
        const std::string key =
            split_by_ball ? club + " \u00b7 " + label_of(find_member(*shot, "ball")).value_or("no ball")
                          : club;
        // Groups appear in the order of their first shot; the search is linear in the number of
        // groups.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.key == key; });
        if (group == groups.end()) group = groups.insert(groups.end(), DispersionGroup{key, {}});
        group->shots.push_back({position, shot});
    }
    return groups;
}

std::vector<std::string> get_fitting_clubs(ShotSpan session_shots, const std::string& current_club,
                                           const Json& bag) {
    std::vector<std::string> clubs;
    const auto listed = [&](const std::string& name) {
        return std::find(clubs.begin(), clubs.end(), name) != clubs.end();
    };
    // Clubs from the session come first, in order of first appearance and with no cap. The current
    // club follows, then bag names only while fewer than five are listed.
    for (const Json* shot : session_shots) {
        if (shot == nullptr) continue;
        const std::string* club = text_of(find_member(*shot, "club"));
        // Duplicates are checked by exact text, so names that differ only in case are both listed.
        if (club != nullptr && !club->empty() && !listed(*club)) clubs.push_back(*club);
    }
    // The current club is added even when no session shot used it.
    if (!current_club.empty() && !listed(current_club)) clubs.push_back(current_club);
    if (bag.is_array()) {
        for (const Json& record : bag) {
            if (clubs.size() >= 5) break;
            const std::string* name = text_of(find_member(record, "name"));
            if (name != nullptr && !name->empty() && !listed(*name)) clubs.push_back(*name);
        }
    }
    return clubs;
}

std::optional<FittingStats> calculate_club_fitting_stats(ShotSpan session_shots, std::string_view club,
                                                         bool is_left_handed, double aim_offset_deg) {
    const Aim aim(aim_offset_deg);
    FittingStats stats;
    stats.name = std::string(club);
    std::vector<double> totals, ball_speeds, club_speeds, smashes, launches, spins, axes, closures, attacks,
        lofts;
    bool all_clamped = true;
    const auto positive = [](std::optional<double> value, std::vector<double>& into) {
        if (value && *value > 0.0) into.push_back(*value);
    };
    const auto present = [](std::optional<double> value, std::vector<double>& into) {
        if (value) into.push_back(*value);
    };
    for (const Json* shot : session_shots) {
        if (shot == nullptr || !shot->is_object()) continue;
        ShotReading r = read_top(*shot, FITTING_READER);
        const std::string* name = text_of(r.top[top_key::club]);
        // The club must match exactly, including case.
        if (name == nullptr || *name != club || excluded(r.top[top_key::excluded])) continue;
        read_sections(r, FITTING_READER);
        ++stats.count;
        // A club counts as clamped only when each of its counted shots was.
        all_clamped = all_clamped && smash_clamped(r);

        const Landing landing = corrected_landing(r.us[us_key::carry_yd], r.us[us_key::offline_yd], aim);
        // Distances and speeds are kept only when positive; angles, spin and offline are kept
        // whenever present, including zero or negative values.
        positive(landing.carry, stats.carries);
        positive(number(r.us[us_key::total_yd]), totals);
        positive(number(r.us[us_key::ball_speed_mph]), ball_speeds);
        // Club speed is held apart because the closure estimate below uses it.
        const auto club_speed = number(r.us[us_key::club_speed_mph]);
        positive(club_speed, club_speeds);
        present(number(r.coach[coach_key::smash_factor]), smashes);
        // Launch is held apart because it feeds the attack and loft estimates below.
        const auto launch = number(r.top[top_key::vertical_launch]);
        present(launch, launches);
        present(number(r.coach[coach_key::total_spin_rpm]), spins);
        present(number(r.coach[coach_key::spin_axis]), axes);
        // Peak height in yards times three gives feet for the apex statistics.
        if (const auto apex = number(r.us[us_key::peak_height_yd])) stats.apexes.push_back(*apex * 3.0);
        present(landing.offline, stats.offlines);

        // Closure rate prefers the coach section, then the two top-level keys; a handed pair gives
        // its right-handed entry.
        auto closure = unhanded(r.coach[coach_key::face_closure_rate_dps]);
        if (!closure) closure = unhanded(r.top[top_key::face_closure_rate_dps]);
        if (!closure) closure = unhanded(r.top[top_key::closure_rate]);
        // Without a measured rate, a typical release for this speed and face-to-path is assumed,
        // but only once the club has shown a measured strike (a smash factor).
        if (!closure && !absent_or_zero(club_speed) && !smashes.empty()) {
            const double face_to_path =
                for_golfer(r.coach[coach_key::face_to_path], is_left_handed).value_or(0.0);
            // Example: a face-to-path of 2° at 90 mph gives 1800 + 640 + 1125 = 3565 degrees per
            // second.
            closure = 1800.0 + std::abs(face_to_path) * 320.0 + *club_speed * 12.5;
        }
        // A zero rate, measured or estimated, is left out of the closure statistics.
        if (!absent_or_zero(closure)) closures.push_back(*closure);

        auto attack = unhanded(r.coach[coach_key::angle_of_attack]);
        if (!attack) attack = unhanded(r.top[top_key::angle_of_attack]);
        // Estimated from launch when neither source has it: a 15° launch gives 0°.
        if (!attack && !absent_or_zero(launch)) attack = *launch * 0.3 - 4.5;
        present(attack, attacks);
        auto loft = unhanded(r.coach[coach_key::dynamic_loft]);
        if (!loft) loft = unhanded(r.top[top_key::dynamic_loft]);
        // Estimated as 85% of launch: a 15° launch gives 12.75°.
        if (!loft && !absent_or_zero(launch)) loft = *launch * 0.85;
        present(loft, lofts);
    }
    // A club with no counted shots gives no statistics.
    if (stats.count == 0) return std::nullopt;

    const auto assign = [](const std::vector<double>& values, double default_deviation, double& avg,
                           double& deviation) {
        const Spread spread = spread_of(values, default_deviation);
        avg = spread.mean;
        deviation = spread.deviation;
    };
    // The second argument is the deviation used when a metric has fewer than two values, in that
    // metric's own unit.
    assign(stats.carries, 3.0, stats.avg_carry, stats.std_carry);
    assign(totals, 3.5, stats.avg_total, stats.std_total);
    assign(ball_speeds, 1.0, stats.avg_ball_speed, stats.std_ball_speed);
    assign(club_speeds, 1.0, stats.avg_club_speed, stats.std_club_speed);
    assign(smashes, 0.02, stats.avg_smash, stats.std_smash);
    assign(launches, 0.8, stats.avg_launch, stats.std_launch);
    assign(spins, 150.0, stats.avg_spin, stats.std_spin);
    assign(axes, 1.2, stats.avg_spin_axis, stats.std_spin_axis);
    assign(stats.apexes, 4.0, stats.avg_apex_ft, stats.std_apex_ft);
    assign(stats.offlines, 2.0, stats.avg_offline, stats.std_offline);
    assign(closures, 80.0, stats.avg_closure_rate, stats.std_closure_rate);
    assign(attacks, 0.5, stats.avg_attack, stats.std_attack);
    assign(lofts, 0.6, stats.avg_dyn_loft, stats.std_dyn_loft);
    // Min and max stay at their defaults when no positive carry was seen.
    if (!stats.carries.empty()) {
        stats.min_carry = *std::min_element(stats.carries.begin(), stats.carries.end());
        stats.max_carry = *std::max_element(stats.carries.begin(), stats.carries.end());
    }
    stats.smash_clamped = all_clamped;
    // The area of an ellipse with half-axes of two deviations, floored at 1.5 yd offline and 2.5
    // yd carry: deviations of 4 and 6 give π × 8 × 12 ≈ 301.6.
    stats.ellipse_area =
        std::numbers::pi * (2.0 * std::max(1.5, stats.std_offline)) * (2.0 * std::max(2.5, stats.std_carry));
    return stats;
}

} // namespace twk
