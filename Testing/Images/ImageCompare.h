#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

// Rendered images against golden PNGs kept in a test folder's tests/data.
//
// A mismatch writes the actual image and a difference image (pixels beyond the tolerance in red)
// into the test's temporary folder and names them in the failure. With TAVLO_UPDATE_GOLDENS=1 the
// golden is written instead: look at every new or changed golden before committing it.
namespace ImageCompare {

struct Tolerance {
    // Largest difference allowed in any channel (premultiplied, 0 to 255).
    int perChannel = 2;
    // Fraction of pixels that may lie beyond `perChannel`.
    double fraction = 0.0;
};

::testing::AssertionResult matchesGolden(const QImage &actual, const QString &goldenPath, Tolerance tolerance = {});

// The running test's folder for the files of a mismatch.
QString failureFolder();

// Pins the application font to DejaVu Sans and the palette to fixed colours, so goldens drawn with
// text don't depend on the machine's fonts or theme. Fails when DejaVu Sans is not installed.
::testing::AssertionResult pinTestFont();

} // namespace ImageCompare

#ifdef TAVLO_TEST_DATA
// The path of `name` in the calling test folder's tests/data.
#define TAVLO_GOLDEN(name) (QStringLiteral(TAVLO_TEST_DATA "/") + QStringLiteral(name))
#endif
