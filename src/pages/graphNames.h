#pragma once

#include <QString>

// The names under which the graph views store each graph's layout; a stored layout finds its
// graphs by these, so they never change.
namespace graphNames {

inline const QString kGraphEventBreakdown = QStringLiteral("EventBreakdown");
inline const QString kGraphSleepFlags = QStringLiteral("SF");
inline const QString kGraphFlowRate = QStringLiteral("FlowRate");
inline const QString kGraphPressure = QStringLiteral("Pressure");
inline const QString kGraphLeak = QStringLiteral("Leak");
inline const QString kGraphFLG = QStringLiteral("FLG");
inline const QString kGraphSnore = QStringLiteral("Snore");
inline const QString kGraphTidalVolume = QStringLiteral("TidalVolume");
inline const QString kGraphMaskPressure = QStringLiteral("MaskPressure");
inline const QString kGraphRespRate = QStringLiteral("RespRate");
inline const QString kGraphMinuteVent = QStringLiteral("MinuteVent");
inline const QString kGraphPTB = QStringLiteral("PTB");
inline const QString kGraphRespEvent = QStringLiteral("RespEvent");
inline const QString kGraphTi = QStringLiteral("Ti");
inline const QString kGraphTe = QStringLiteral("Te");
inline const QString kGraphIE = QStringLiteral("I/E");
inline const QString kGraphSleepStage = QStringLiteral("SleepStage");
inline const QString kGraphInclination = QStringLiteral("Inclination");
inline const QString kGraphOrientation = QStringLiteral("Orientation");
inline const QString kGraphMotion = QStringLiteral("Motion");
inline const QString kGraphTestChan1 = QStringLiteral("TestChan1");
inline const QString kGraphTestChan2 = QStringLiteral("TestChan2");
inline const QString kGraphAHI = QStringLiteral("AHI");
inline const QString kGraphWeight = QStringLiteral("Weight");
inline const QString kGraphBMI = QStringLiteral("BMI");
inline const QString kGraphFeeling = QStringLiteral("Feeling");
inline const QString kGraphSessions = QStringLiteral("Sessions");
inline const QString kGraphSessionTimes = QStringLiteral("SessionTimes");
inline const QString kGraphUsage = QStringLiteral("Usage");
inline const QString kGraphPeakAHI = QStringLiteral("PeakAHI");
inline const QString kGraphTimeAtPressure = QStringLiteral("TimeAtPressure");
inline const QString kGraphPulse = QStringLiteral("Pulse");
inline const QString kGraphSPO2 = QStringLiteral("SPO2");
inline const QString kGraphPlethy = QStringLiteral("Plethy");
inline const QString kGraphPerfIndex = QStringLiteral("Perf. Index");
inline const QString kGraphPulseChange = QStringLiteral("PulseChange");
inline const QString kGraphSPO2Drop = QStringLiteral("SPO2Drop");
inline const QString kGraphObstructLevel = QStringLiteral("ObstructLevel");
inline const QString kGraphPressureMeasured = QStringLiteral("PressureMeasured");
inline const QString kGraphRRMV = QStringLiteral("rRMV");
inline const QString kGraphRMVFluctuation = QStringLiteral("rMVFluctuation");
inline const QString kGraphFlowFull = QStringLiteral("FlowFull");
inline const QString kGraphPressureWave = QStringLiteral("PressureWave");
inline const QString kGraphFlowAbnormality = QStringLiteral("FlowAbnormality");
inline const QString kGraphIERatio = QStringLiteral("IERatio");
inline const QString kGraphSteadyBreathing = QStringLiteral("SteadyBreathing");
inline const QString kGraphSteadyBreathingSpan = QStringLiteral("SteadyBreathingSpan");

} // namespace graphNames
