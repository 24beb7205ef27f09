// A place on the earth and the conversion the sky model needs.
#pragma once

#include <cmath>

namespace sim {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

struct Geo {
    double latDeg = 0;
    double lonDeg = 0;
    double altM = 0;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Earth-fixed cartesian coordinates on the WGS84 ellipsoid, metres.
inline Vec3 toEcef(const Geo& g) {
    const double a = 6378137.0, e2 = 6.69437999014e-3;
    double phi = g.latDeg * kDeg, lam = g.lonDeg * kDeg;
    double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    return {(n + g.altM) * std::cos(phi) * std::cos(lam),
            (n + g.altM) * std::cos(phi) * std::sin(lam), (n * (1 - e2) + g.altM) * std::sin(phi)};
}

// Geodetic latitude, longitude and height of an earth-fixed point (iterated
// to well below a millimetre away from the poles).
inline Geo fromEcef(const Vec3& v) {
    const double a = 6378137.0, e2 = 6.69437999014e-3;
    const double p = std::hypot(v.x, v.y);
    double phi = std::atan2(v.z, p * (1 - e2)), h = 0;
    for (int i = 0; i < 8; ++i) {
        const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        h = p / std::cos(phi) - n;
        phi = std::atan2(v.z, p * (1 - e2 * n / (n + h)));
    }
    return {phi / kDeg, std::atan2(v.y, v.x) / kDeg, h};
}

// The place `east`, `north` and `up` metres away in the local frame at `g`.
inline Geo offsetEnu(const Geo& g, double east, double north, double up) {
    const double sp = std::sin(g.latDeg * kDeg), cp = std::cos(g.latDeg * kDeg);
    const double sl = std::sin(g.lonDeg * kDeg), cl = std::cos(g.lonDeg * kDeg);
    Vec3 v = toEcef(g);
    v.x += -sl * east - sp * cl * north + cp * cl * up;
    v.y += cl * east - sp * sl * north + cp * sl * up;
    v.z += cp * north + sp * up;
    return fromEcef(v);
}

} // namespace sim
