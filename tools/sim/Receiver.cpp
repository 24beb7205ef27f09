#include "Receiver.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kEarthRadius = 6371000.0;
constexpr int kMaxUsedPerGsa = 12;
constexpr double kTrackThreshold = 16; // dB-Hz below which a signal is lost
constexpr double kShortestTtff = 0.5;  // a spread never makes a start fix sooner

} // namespace

const char* startModeName(StartMode mode) {
    switch (mode) {
    case StartMode::Cold: return "cold";
    case StartMode::Warm: return "warm";
    case StartMode::Hot: return "hot";
    }
    return "cold";
}

unsigned systemsOf(Style style) {
    if (style == Style::Gps) return gnssBit(Gnss::Gps);
    return gnssBit(Gnss::Gps) | gnssBit(Gnss::Glonass) | gnssBit(Gnss::Galileo) |
           gnssBit(Gnss::Beidou);
}

Receiver::Receiver(const ReceiverConfig& cfg, const Route& route, const WriterConfig& writer,
                   Rng& rng, double startUnixTime)
    : cfg_(cfg), route_(route), writer_(writer), rng_(rng), runStart_(startUnixTime) {
    writer_.config().style = cfg.style;
    restart(cfg.start, startUnixTime);
}

void Receiver::restart(StartMode mode, double unixTime) {
    mode_ = mode;
    restartAt_ = unixTime;
    ttff_ = mode == StartMode::Cold   ? cfg_.coldTtff
            : mode == StartMode::Warm ? cfg_.warmTtff
                                      : cfg_.hotTtff;
    // Drawn only with a spread, so that runs without one stay as they were.
    if (cfg_.ttffSpread > 0)
        ttff_ = std::max(kShortestTtff, ttff_ + rng_.uniform(-cfg_.ttffSpread, cfg_.ttffSpread));
    fix_ = false;
    fixedOnce_ = false;
    firstFixAfter_ = -1;
    tracks_.clear();
}

double Receiver::takeFirstFix() {
    const double after = firstFixAfter_;
    firstFixAfter_ = -1;
    return after;
}

CycleReport Receiver::measure(double t) {
    CycleReport r;
    r.unixTime = t;
    const Motion motion = route_.at(t - runStart_);
    const double since = t - restartAt_;
    const std::vector<Candidate> usable = reportSatellites(t, motion.position, since, &r);
    r.dop = computeDop(useStrongest(usable, &r));
    fix_ = since >= ttff_ - 1e-9 && r.usedCount >= 4 && r.dop.valid;
    if (fix_ && !fixedOnce_) firstFixAfter_ = since;
    if (fix_) fixedOnce_ = true;
    r.fix = fix_;
    place(motion, &r);
    applyOffsets(&r);
    // At high rates the satellite view goes out once a second.
    double frac = t - std::floor(t);
    r.withGsv = cfg_.rate <= 1 || frac < 0.5 / cfg_.rate || frac > 1 - 0.5 / cfg_.rate;
    return r;
}

std::vector<Receiver::Candidate> Receiver::reportSatellites(double t, const Geo& position,
                                                            double since, CycleReport* r) {
    std::vector<SatView> views = sky_.visible(t, position, systemsOf(cfg_.style));
    std::sort(views.begin(), views.end(), [](const SatView& a, const SatView& b) {
        if (a.system != b.system) return a.system < b.system;
        return a.prn < b.prn;
    });
    std::vector<Candidate> usable;
    for (const SatView& v : views) {
        const Track& tr = track(v, since);
        if (since < tr.acquireAt && !fixedOnce_) continue; // not found yet: not reported
        const SatReport s = report(v, tr, since);
        // Tracked, its orbit decoded and above the mask.
        if (s.snr >= 0 && since >= tr.ephemerisAt && v.elevationDeg >= cfg_.maskDeg)
            usable.push_back({r->sats.size(), s.snr});
        r->sats.push_back(s);
    }
    return usable;
}

Receiver::Track& Receiver::track(const SatView& v, double since) {
    auto key = std::make_pair(static_cast<int>(v.system), v.prn);
    auto it = tracks_.find(key);
    if (it != tracks_.end()) return it->second;
    Track& tr = tracks_[key];
    tr.bias = rng_.uniform(-3.0, 3.0);
    if (mode_ == StartMode::Hot && !fixedOnce_) {
        // Orbits and time kept from before: tracked at once.
        tr.acquireAt = 0;
        tr.ephemerisAt = 0;
    } else if (mode_ == StartMode::Warm && !fixedOnce_ && since < ttff_) {
        // The almanac tells which satellites are up: each is found
        // within a few seconds and placed on the sky at once; its
        // orbit is decoded by the time of the first fix.
        double left = ttff_ - since;
        double lo = std::min(0.5, 0.2 * left);
        tr.acquireAt = since + rng_.uniform(lo, std::max(lo + 0.1, std::min(3.0, 0.5 * left)));
        tr.ephemerisAt = ttff_;
    } else if (!fixedOnce_ && since < ttff_) {
        // Searching: satellites are found one after another, and their
        // orbits are decoded by the time of the first fix at the latest.
        double left = ttff_ - since;
        double lo = std::min(2.0, 0.3 * left);
        tr.acquireAt = since + rng_.uniform(lo, std::max(lo + 0.1, 0.7 * left));
        tr.ephemerisAt = std::min(tr.acquireAt + rng_.uniform(18.0, 30.0), ttff_);
    } else {
        // A satellite rising while the receiver runs.
        tr.acquireAt = since + rng_.uniform(1.0, 4.0);
        tr.ephemerisAt = tr.acquireAt + rng_.uniform(18.0, 30.0);
    }
    return tr;
}

SatReport Receiver::report(const SatView& v, const Track& tr, double since) {
    const bool acquired = since >= tr.acquireAt;
    const bool orbitKnown = acquired && since >= tr.ephemerisAt;
    SatReport s;
    s.system = v.system;
    s.prn = v.prn;
    s.elevation = std::clamp(static_cast<int>(std::lround(v.elevationDeg)), 0, 90);
    s.azimuth = static_cast<int>(std::lround(v.azimuthDeg)) % 360;
    s.positionKnown = fixedOnce_ || orbitKnown || (acquired && mode_ == StartMode::Warm);
    s.snr = acquired ? snrOf(v, tr, since) : -1;
    s.used = false;
    return s;
}

int Receiver::snrOf(const SatView& v, const Track& tr, double since) {
    double el = v.elevationDeg;
    double snr = 32.0 + 16.0 * std::sin(el * kDeg) + tr.bias + rng_.noise(0.8);
    if (el < 10) snr -= (10 - el) * 0.8;
    double dt = since - tr.acquireAt;
    if (dt < 8) snr -= 12.0 * (1.0 - dt / 8.0); // the loop settles after acquisition
    snr = std::clamp(snr, 0.0, 50.0);
    return snr >= kTrackThreshold ? static_cast<int>(std::lround(snr)) : -1;
}

std::vector<AzEl> Receiver::useStrongest(std::vector<Candidate> usable, CycleReport* r) const {
    std::stable_sort(usable.begin(), usable.end(),
                     [](const Candidate& a, const Candidate& b) { return a.snr > b.snr; });
    int perSystem[kGnssCount] = {};
    int total = 0;
    std::vector<AzEl> geometry;
    for (const Candidate& c : usable) {
        SatReport& s = r->sats[c.index];
        int& count = cfg_.style == Style::Gps ? total : perSystem[static_cast<int>(s.system)];
        if (count >= kMaxUsedPerGsa) continue;
        ++count;
        s.used = true;
        ++r->usedCount;
        geometry.push_back({static_cast<double>(s.azimuth), static_cast<double>(s.elevation)});
    }
    return geometry;
}

void Receiver::place(const Motion& motion, CycleReport* r) {
    r->position = motion.position;
    r->speedMs = motion.speedMs;
    r->courseDeg = motion.courseDeg;
    if (!r->fix) return;
    double lat0 = motion.position.latDeg * kDeg;
    if (cfg_.noiseM[0] >= 0) {
        // Noise in metres as asked, on the ellipsoid: the radii of curvature
        // in the meridian (M) and the prime vertical (N) at the place.
        const double a = 6378137.0, e2 = 6.69437999014e-3, s = std::sin(lat0);
        const double w = 1 - e2 * s * s;
        const double m = a * (1 - e2) / (w * std::sqrt(w)) + motion.position.altM;
        const double n = a / std::sqrt(w) + motion.position.altM;
        const double de = rng_.gaussian(cfg_.noiseM[0]), dn = rng_.gaussian(cfg_.noiseM[1]);
        r->position.latDeg += dn / m / kDeg;
        r->position.lonDeg += de / (n * std::cos(lat0)) / kDeg;
        r->position.altM += rng_.gaussian(cfg_.noiseM[2]);
        for (int i = 0; i < 3; ++i)
            r->sigmaM[i] = cfg_.noiseM[i];
        r->speedMs = std::max(0.0, r->speedMs + rng_.noise(motion.speedMs > 0 ? 0.08 : 0.02));
        return;
    }
    // A little measurement noise, scaled by the geometry.
    double sigma = 0.6 * r->dop.hdop;
    r->sigmaM[0] = r->sigmaM[1] = sigma;
    r->sigmaM[2] = 1.5 * r->dop.vdop;
    r->position.latDeg += rng_.noise(sigma) / kEarthRadius / kDeg;
    r->position.lonDeg += rng_.noise(sigma) / (kEarthRadius * std::cos(lat0)) / kDeg;
    r->position.altM += rng_.noise(1.5 * r->dop.vdop);
    r->speedMs = std::max(0.0, r->speedMs + rng_.noise(motion.speedMs > 0 ? 0.08 : 0.02));
}

void Receiver::applyOffsets(CycleReport* r) const {
    const double* o = cfg_.offsetM;
    if (o[0] != 0 || o[1] != 0 || o[2] != 0) r->position = offsetEnu(r->position, o[0], o[1], o[2]);
    if (cfg_.cn0OffsetDb == 0) return;
    for (SatReport& s : r->sats)
        if (s.snr >= 0)
            s.snr = static_cast<int>(std::clamp(std::lround(s.snr + cfg_.cn0OffsetDb), 0L, 99L));
}

size_t Receiver::worstBytesPerSecond(double from) const {
    ReceiverConfig cfg = cfg_;
    cfg.start = StartMode::Hot;
    cfg.hotTtff = 0;
    WriterConfig w = writer_.config();
    Rng rng(1);
    size_t worst = 0;
    // Sample the sky over a day, with the route at each point in time.
    for (int k = 0; k < 48; ++k) {
        double t = from + k * 1800.0;
        Receiver probe(cfg, route_, w, rng, from);
        probe.restart(StartMode::Hot, std::floor(t));
        size_t bytes = 0;
        for (int c = 0; c < cfg.rate; ++c) {
            double tc = std::floor(t) + static_cast<double>(c) / cfg.rate;
            for (const std::string& s : probe.cycle(tc))
                bytes += s.size();
        }
        worst = std::max(worst, bytes);
    }
    return worst;
}

} // namespace sim
