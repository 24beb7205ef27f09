// The receiver's state machine: searching after a cold, warm or hot start,
// acquiring satellites one by one with rising signals, decoding their orbits,
// and fixing once the time to first fix has passed and the geometry allows.
// Each call of cycle() is one measurement epoch.
#pragma once

#include "NmeaWriter.h"
#include "Rng.h"
#include "Route.h"
#include "Sky.h"

#include <map>
#include <string>
#include <vector>

namespace sim {

// Cold: nothing known. Warm: time, position and almanac known, so satellites
// are found at once, but their orbits must still be decoded. Hot: orbits
// known as well.
enum class StartMode { Cold, Warm, Hot };

const char* startModeName(StartMode mode);

struct ReceiverConfig {
    Style style = Style::Gps;
    StartMode start = StartMode::Cold;
    double coldTtff = 32;  // seconds from a cold start to the first fix
    double warmTtff = 25;  // from a warm start
    double hotTtff = 1;    // from a hot start
    double ttffSpread = 0; // each start's time is drawn within this many seconds of the above
    double maskDeg = 5;    // satellites below this elevation are not used
    int rate = 1;          // cycles per second
    // Gaussian noise east, north, up (metres) on the reported position in
    // place of the receiver's own small noise; none when negative.
    double noiseM[3] = {-1, -1, -1};
    // Added to what is reported, after the noise and without drawing from
    // the seed (two runs of one seed differ by these alone): metres east,
    // north, up on every position, dB on every signal value (kept 0-99).
    double offsetM[3] = {0, 0, 0};
    double cn0OffsetDb = 0;
};

class Receiver {
  public:
    Receiver(const ReceiverConfig& cfg, const Route& route, const WriterConfig& writer, Rng& rng,
             double startUnixTime);

    // One epoch at the given time: the report and its sentences.
    CycleReport measure(double unixTime);
    std::vector<std::string> cycle(double unixTime) { return writer_.cycle(measure(unixTime)); }

    // Restarts, as the receiver's commands ask for them.
    void restart(StartMode mode, double unixTime);
    bool hasFix() const { return fix_; }
    double restartTime() const { return restartAt_; }
    // The time to first fix drawn for the present start (before the
    // geometry allows a fix it may come later).
    double currentTtff() const { return ttff_; }
    StartMode startMode() const { return mode_; }
    // Seconds from the restart to the first fix, once: the epoch that fixed
    // first since the last restart reports it, later calls return a negative value.
    double takeFirstFix();

    NmeaWriter& writer() { return writer_; }
    const ReceiverConfig& config() const { return cfg_; }

    bool waas() const { return waas_; }
    void setWaas(bool on) { waas_ = on; }

    // Sentence bytes per second in the worst case this receiver can reach
    // with its present sentence set (a fix, every satellite in view known),
    // for the check against the baud rate.
    size_t worstBytesPerSecond(double fromUnixTime) const;

  private:
    struct Track {
        double acquireAt;   // seconds after the restart
        double ephemerisAt; // elevation and azimuth known from here on
        double bias;        // this satellite's signal offset, dB
    };
    // A satellite that may be used in the fix: its place in the report and
    // its signal.
    struct Candidate {
        size_t index;
        int snr;
    };

    // The satellites found so far go into the report, by system and PRN;
    // returned are those whose signal and orbit allow them into the fix.
    std::vector<Candidate> reportSatellites(double unixTime, const Geo& position, double since,
                                            CycleReport* r);
    // The satellite's track; a satellite seen for the first time gets its
    // signal offset and the times it will be found and its orbit decoded,
    // drawn by the kind of start and how far it is.
    Track& track(const SatView& v, double since);
    // What the report says of a found satellite (`since`: seconds after the restart).
    SatReport report(const SatView& v, const Track& tr, double since);
    // The signal of an acquired satellite in dB-Hz, -1 below the tracking threshold.
    int snrOf(const SatView& v, const Track& tr, double since);
    // Marks the strongest candidates used, up to twelve per GSA sentence;
    // returns their geometry.
    std::vector<AzEl> useStrongest(std::vector<Candidate> usable, CycleReport* r) const;
    // Position, speed and course from the route, with a little noise once fixed.
    void place(const Motion& motion, CycleReport* r);
    // The offsets of the configuration on what the report says.
    void applyOffsets(CycleReport* r) const;

    ReceiverConfig cfg_;
    const Route& route_;
    NmeaWriter writer_;
    Rng& rng_;
    Sky sky_;
    double runStart_;
    double restartAt_;
    double ttff_;
    StartMode mode_;
    bool fix_ = false;
    bool fixedOnce_ = false;    // orbits of all satellites known (almanac) since the first fix
    double firstFixAfter_ = -1; // not yet taken by takeFirstFix
    bool waas_ = false;
    std::map<std::pair<int, int>, Track> tracks_;
};

unsigned systemsOf(Style style);

} // namespace sim
