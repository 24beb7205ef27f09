// Positions on the WGS84 ellipsoid: geodetic latitude, longitude and height
// to earth-centred earth-fixed coordinates, and the local east, north, up
// frame at a reference point.
#pragma once

#include <windows.h>

constexpr double WGS84_A = 6378137.0;                // semi-major axis, metres
constexpr double WGS84_F = 1.0 / 298.257223563;      // flattening
constexpr double WGS84_E2 = WGS84_F * (2 - WGS84_F); // first eccentricity squared

// Degrees and metres to ECEF metres (x, y, z).
void GeodeticToEcef(double latDeg, double lonDeg, double height, double xyz[3]);

// The east, north, up frame at a reference point.
class CEnuFrame {
  public:
    CEnuFrame(double latDeg, double lonDeg, double height);
    // Offsets in metres east, north and up of an ECEF point.
    void FromEcef(const double xyz[3], double enu[3]) const;
    // The ECEF point at offsets east, north and up in this frame.
    void ToEcef(const double enu[3], double xyz[3]) const;
    // Of a geodetic point. A point within about 60 km of the frame's origin
    // takes its sines from the origin's (angle sums, the small angle's sine
    // and cosine by their series, exact to the last bit of a double), which
    // spares the trigonometric functions in the loops over a long run.
    void FromGeodetic(double latDeg, double lonDeg, double height, double enu[3]) const;

  private:
    double m_Origin[3];
    double m_LatRad, m_LonRad;
    double m_SinLat, m_CosLat, m_SinLon, m_CosLon;
};
