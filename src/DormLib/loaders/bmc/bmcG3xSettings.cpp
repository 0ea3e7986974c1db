#include "DormLib/loaders/bmc/bmcG3xSettings.h"

#include "DormLib/loaders/bmc/bmcG3xFiles.h"

namespace bmcg3x {

namespace {

constexpr int kBlockSize = 256;

bool inRange(quint16 word)
{
    return word >= 300 && word <= 3500;
}

float cmH2O(quint16 word)
{
    return word / 100.0f;
}

float riseTimeOf(quint16 word)
{
    return word <= 2000 ? word / 1000.0f : -1.0f;
}

qint32 triggerOf(quint8 step, bool notGiven)
{
    if (notGiven)
        return 0;
    return step >= 1 && step <= 7 ? step : -1;
}

qint32 responseOf(quint8 value)
{
    return value >= 1 && value <= 3 ? value : -1;
}

} // namespace

bool decodeSettingsBlock(const QByteArray &block, BmcMachineSettings &settings)
{
    if (block.size() < kBlockSize || !block.startsWith("TS"))
        return false;
    const quint8 mode = bmc::byteAt(block, 8);
    const quint16 w10 = pressureWordAt(block, 10), w14 = pressureWordAt(block, 14), w16 = pressureWordAt(block, 16),
                  w18 = pressureWordAt(block, 18), w22 = pressureWordAt(block, 22), w24 = pressureWordAt(block, 24);
    // Every pressure is checked before anything is written, so a rejected block changes nothing.
    switch (mode) {
    case 0:
        if (!inRange(w10))
            return false;
        break;
    case 1:
        if (!inRange(w14) || !inRange(w16) || w16 < w14)
            return false;
        break;
    case 2:
        if (!inRange(w10) || !inRange(w18) || w18 < w10)
            return false;
        break;
    case 6:
        if (!inRange(w14) || !inRange(w22) || w22 < w14)
            return false;
        break;
    default:
        return false;
    }

    const quint8 flags = bmc::byteAt(block, 138);
    const bool rampNotGiven = flags & 0x01, humidifierNotGiven = flags & 0x04;
    const bool iSensNotGiven = flags & 0x20, eSensNotGiven = flags & 0x40;
    const bool smart = bmc::byteAt(block, 54) != 0;

    settings.mode = mode;
    switch (mode) {
    case 0:
        settings.cpapTreatP = settings.cpapManualP = cmH2O(w10);
        if (inRange(w24))
            settings.cpapInitialP = cmH2O(w24);
        settings.smartC = smart;
        break;
    case 1:
        settings.apapMinP = cmH2O(w14);
        settings.apapMaxP = cmH2O(w16);
        if (inRange(w24))
            settings.apapInitialP = cmH2O(w24);
        settings.smartA = smart;
        settings.pressureResponse = responseOf(bmc::byteAt(block, 50));
        break;
    case 2:
        settings.sEpap = cmH2O(w10);
        settings.sIpap = cmH2O(w18);
        if (inRange(w24))
            settings.sInitialEpap = cmH2O(w24);
        settings.sRiseTime = riseTimeOf(bmc::wordAt(block, 26));
        settings.sISens = triggerOf(bmc::byteAt(block, 48), iSensNotGiven);
        settings.sESens = triggerOf(bmc::byteAt(block, 49), eSensNotGiven);
        settings.sTiMin = bmc::byteAt(block, 30) / 10.0f;
        settings.sTiMax = bmc::byteAt(block, 32) / 10.0f;
        settings.backupRate = bmc::byteAt(block, 52) != 0;
        break;
    case 6:
        settings.autoSMinEpap = cmH2O(w14);
        settings.autoSMaxIpap = cmH2O(w22);
        if (inRange(w24))
            settings.autoSInitialEpap = cmH2O(w24);
        settings.autoSPressureSupport = bmc::wordAt(block, 42) / 100.0f;
        settings.autoSMinIpap = settings.autoSMinEpap + settings.autoSPressureSupport;
        settings.autoSRiseTime = riseTimeOf(bmc::wordAt(block, 26));
        settings.autoSISens = triggerOf(bmc::byteAt(block, 48), iSensNotGiven);
        settings.autoSESens = triggerOf(bmc::byteAt(block, 49), eSensNotGiven);
        settings.smartB = smart;
        settings.pressureResponse = responseOf(bmc::byteAt(block, 50));
        break;
    }

    settings.rampTime = rampNotGiven ? 255 : bmc::byteAt(block, 130);
    settings.reslex = bmc::byteAt(block, 134);
    settings.humidifier = humidifierNotGiven ? 6 : bmc::byteAt(block, 135);
    settings.autoOn = bmc::byteAt(block, 140) != 0;
    settings.autoOff = bmc::byteAt(block, 141) != 0;
    settings.maskType = qMin<qint32>(bmc::byteAt(block, 142), 3);
    settings.leakAlert = bmc::byteAt(block, 179) != 0;
    const quint8 tube = bmc::byteAt(block, 143);
    if (tube <= 3) {
        settings.tubeType = tube;
        settings.tubeTypeValid = true;
    }
    return true;
}

} // namespace bmcg3x
