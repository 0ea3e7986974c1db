#pragma once

#include <QString>
#include <QStringList>

// Short user-visible texts shared across the program, filled once from the active translation by
// initializeStrings(). Empty until then; read-only afterwards, so any thread may read them.

void initializeStrings();

// Names of the graphics engines, indexed by engine value; slot 1 stays empty (not offered on this platform).
extern QString txtGfxEngineNames[3];

// Units
extern QString txtUnitMetres;
extern QString txtUnitCentimetres;
extern QString txtUnitInches;
extern QString txtUnitFeet;
extern QString txtUnitPounds;
extern QString txtUnitOunces;
extern QString txtUnitKilograms;
extern QString txtUnitCmH2O;
extern QString txtUnitHours;
extern QString txtUnitMinutes;
extern QString txtUnitSeconds;
extern QString txtUnitMilliseconds;
extern QString txtUnitHoursShort;
extern QString txtUnitMinutesShort;
extern QString txtUnitSecondsShort;
extern QString txtUnitMillisecondsShort;
extern QString txtUnitEventsPerHour;
extern QString txtUnitPercent;
extern QString txtUnitHertz;
extern QString txtUnitBpm;
extern QString txtUnitLitresPerMinute;
extern QString txtUnitLitres;
extern QString txtUnitMillilitres;
extern QString txtUnitBreathsPerMinute;
extern QString txtUnitUnknown;
extern QString txtUnitRatio;
extern QString txtUnitSeverity;
extern QString txtUnitDegrees;

// Message-box titles
extern QString txtTitleQuestion;
extern QString txtTitleError;
extern QString txtTitleWarning;
extern QString txtTitleInformation;
extern QString txtTitleBusy;
extern QString txtTitlePleaseNote;

// Empty-page messages
extern QString txtNoDataAvailable;
extern QString txtSettingsAndComplianceOnly;
extern QString txtGraphsSwitchedOff;
extern QString txtSummaryDataOnly;
extern QString txtSessionsSwitchedOff;

// Button texts
extern QString txtButtonYes;
extern QString txtButtonNo;
extern QString txtButtonCancel;
extern QString txtButtonDestroy;
extern QString txtButtonSave;

// Measurements
extern QString txtBMI;
extern QString txtWeight;
extern QString txtFeeling;
extern QString txtPulseRate;
extern QString txtSpO2;
extern QString txtPlethy;
extern QString txtPressure;

// Page and section names
extern QString txtDaily;
extern QString txtProfile;
extern QString txtOverview;
extern QString txtOximetry;
extern QString txtOximeter;
extern QString txtEventFlags;
extern QString txtDefault;

// Therapy modes and pressure labels
extern QString txtModeCPAP;
extern QString txtModeBiPAP;
extern QString txtModeBiLevel;
extern QString txtEPAP;
extern QString txtEEPAP;
extern QString txtMinEEPAP;
extern QString txtMaxEEPAP;
extern QString txtMinEPAP;
extern QString txtMaxEPAP;
extern QString txtIPAP;
extern QString txtMinIPAP;
extern QString txtMaxIPAP;
extern QString txtModeAPAP;
extern QString txtModeASV;
extern QString txtModeAVAPS;
extern QString txtModeSTASV;
extern QString txtHumidifier;

// Event-flag abbreviations
extern QString txtFlagH;
extern QString txtFlagOH;
extern QString txtFlagCH;
extern QString txtFlagOA;
extern QString txtFlagA;
extern QString txtFlagUA;
extern QString txtFlagCA;
extern QString txtFlagFL;
extern QString txtFlagSA;
extern QString txtFlagLE;
extern QString txtFlagEP;
extern QString txtFlagVS;
extern QString txtFlagVS2;
extern QString txtFlagRERA;
extern QString txtFlagPP;
extern QString txtFlagP;
extern QString txtFlagRE;
extern QString txtFlagNR;
extern QString txtFlagNRI;
extern QString txtFlagO2;
extern QString txtFlagPC;
extern QString txtFlagUF1;
extern QString txtFlagUF2;
extern QString txtFlagUF3;
extern QString txtPS;

// Indices
extern QString txtAHI;
extern QString txtOAHI;
extern QString txtCAHI;
extern QString txtRDI;
extern QString txtAI;
extern QString txtHI;
extern QString txtUAI;
extern QString txtCAI;
extern QString txtFLI;
extern QString txtREI;
extern QString txtEPI;
extern QString txtCSR;
extern QString txtPB;

// Channel labels
extern QString txtIE;
extern QString txtInspTime;
extern QString txtExpTime;
extern QString txtRespEvent;
extern QString txtFlowLimitation;
extern QString txtFlowLimit;
extern QString txtSensAwake;
extern QString txtPatTrigBreath;
extern QString txtTgtMinVent;
extern QString txtTargetVent;
extern QString txtMinuteVent;
extern QString txtTidalVolume;
extern QString txtRespRate;
extern QString txtSnore;
extern QString txtLeak;
extern QString txtLeaks;
extern QString txtLargeLeak;
extern QString txtFlagLL;
extern QString txtTotalLeaks;
extern QString txtUnintentionalLeaks;
extern QString txtMaskPressure;
extern QString txtFlowRate;
extern QString txtSleepStage;
extern QString txtUsage;
extern QString txtSessions;
extern QString txtPrRelief;

// Device and report headings
extern QString txtBookmarks;
extern QString txtAppName;
extern QString txtMode;
extern QString txtModel;
extern QString txtBrand;
extern QString txtSerial;
extern QString txtSeries;
extern QString txtDevice;
extern QString txtChannel;
extern QString txtSettings;

// Position-sensor labels
extern QString txtInclination;
extern QString txtOrientation;
extern QString txtMotion;

// Personal details
extern QString txtName;
extern QString txtDOB;
extern QString txtPhone;
extern QString txtAddress;
extern QString txtEmail;
extern QString txtPatientID;

// Night headings
extern QString txtDate;
extern QString txtBedtime;
extern QString txtWakeUp;
extern QString txtMaskTime;

// States and option values
extern QString txtUnknown;
extern QString txtNone;
extern QString txtReady;
extern QString txtFirst;
extern QString txtLast;
extern QString txtStart;
extern QString txtEnd;
extern QString txtOn;
extern QString txtOff;
extern QString txtAuto;
extern QString txtYes;
extern QString txtNo;

// Statistic names
extern QString txtMin;
extern QString txtMax;
extern QString txtMed;
extern QString txtAverage;
extern QString txtMedian;
extern QString txtAvg;
extern QString txtWAvg;

// Further globals of the common helpers.
extern QString shortDateFormat;          // replaced from the system locale by initializeDateFormats()
extern QStringList buildInfo;            // filled by makeBuildInfo() and addBuildInfo()
extern QStringList installedFontFamilies; // fetched on first use by the font validation
