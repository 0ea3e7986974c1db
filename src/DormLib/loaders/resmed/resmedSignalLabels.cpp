#include "DormLib/loaders/resmed/resmedSignalLabels.h"

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/schema/schema.h"

QHash<ChannelID, QStringList> resmedSignalLabels;

namespace {

// Labels with non-ASCII letters are written as UTF-8 bytes so the source encoding cannot change
// them. Some cards write Latin-1-misread UTF-8 ("LÃ¤ck" for "Läck"); both forms are listed.
QString utf8(const char *bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

void initResmedSignalLabels()
{
    resmedSignalLabels.clear();

    // Waveforms of the BRP and PLD files
    resmedSignalLabels[ch::FlowRate] = QStringList{"Flow", "Flow.40ms"};
    resmedSignalLabels[ch::MaskPressureHi] = QStringList{"Mask Pres", "Press.40ms"};
    resmedSignalLabels[ch::RespEvent] = QStringList{"Resp Event", "TrigCycEvt.40ms"};
    resmedSignalLabels[ch::MaskPressure] = QStringList{"Mask Pres", "MaskPress.2s"};
    resmedSignalLabels[ch::Pressure] = QStringList{"Therapy Pres", "Press.2s"};
    resmedSignalLabels[ch::IPAP] = QStringList{"Insp Pres", "IPAP", "S.BL.IPAP", "S.S.IPAP"};
    resmedSignalLabels[ch::EPAP] =
        QStringList{"Exp Pres", "EprPress.2s", "EPAP", "S.BL.EPAP", "EPRPress.2s", "S.S.EPAP"};
    resmedSignalLabels[ch::EPAPHi] = QStringList{"Max EPAP"};
    resmedSignalLabels[ch::EPAPLo] = QStringList{"Min EPAP", "S.VA.MinEPAP"};
    resmedSignalLabels[ch::IPAPHi] = QStringList{"Max IPAP", "S.VA.MaxIPAP"};
    resmedSignalLabels[ch::IPAPLo] = QStringList{"Min IPAP"};
    resmedSignalLabels[ch::PS] = QStringList{"PS", "S.VA.PS"};
    resmedSignalLabels[ch::PSMin] = QStringList{"Min PS"};
    resmedSignalLabels[ch::PSMax] = QStringList{"Max PS"};
    resmedSignalLabels[ch::Leak] = QStringList{
        "Leak",
        "Leck",
        "Fuites",
        "Fuite",
        "Fuga",
        utf8("\xE6\xBC\x8F\xE6\xB0\x94"), // 漏气
        "Lekk",
        utf8("L\xC3\xA4" "ck"),          // Läck
        utf8("L\xC3\x83\xC2\xA4" "ck"),  // LÃ¤ck
        "Leak.2s",
        utf8("S\xC4\xB1z\xC4\xB1nt\xC4\xB1"), // Sızıntı, dotless i
    };
    resmedSignalLabels[ch::RespRate] = QStringList{"RR", "AF", "FR", "RespRate.2s"};
    resmedSignalLabels[ch::MinuteVent] = QStringList{"MV", "VM", "MinVent.2s"};
    resmedSignalLabels[ch::TidalVolume] = QStringList{"Vt", "VC", "TidVol.2s"};
    resmedSignalLabels[ch::IE] = QStringList{"I:E", "IERatio.2s"};
    resmedSignalLabels[ch::Snore] = QStringList{"Snore", "Snore.2s"};
    resmedSignalLabels[ch::FLG] = QStringList{"FFL Index", "FlowLim.2s"};
    resmedSignalLabels[ch::Ti] = QStringList{"Ti", "B5ITime.2s"};
    resmedSignalLabels[ch::Te] = QStringList{"Te", "B5ETime.2s"};
    resmedSignalLabels[ch::TgMV] = QStringList{"TgMV", "TgtVent.2s"};

    // Oximetry of the SAD files
    resmedSignalLabels[ch::Pulse] = QStringList{"Pulse", "Puls", "Pouls", "Pols", "Pulse.1s", "Nabiz"};
    resmedSignalLabels[ch::SPO2] = QStringList{"SpO2", "SpO2.1s"};

    // Annotation texts of the EVE files
    resmedSignalLabels[ch::Obstructive] = QStringList{"Obstructive apnea"};
    resmedSignalLabels[ch::Hypopnea] = QStringList{"Hypopnea"};
    resmedSignalLabels[ch::Apnea] = QStringList{"Apnea"};
    resmedSignalLabels[ch::RERA] = QStringList{"Arousal"};
    resmedSignalLabels[ch::ClearAirway] = QStringList{"Central apnea"};

    // Settings of the STR files, in the languages the devices write them
    resmedSignalLabels[ch::PAPMode] = QStringList{
        "Mode", "Modus", "Funktion",
        utf8("\xE6\xA8\xA1\xE5\xBC\x8F"), // 模式
        "Mod",
    };
    resmedSignalLabels[ch::SetPressure] = QStringList{
        "Set Pressure",
        "Eingest. Druck",
        "Ingestelde druk",
        utf8("\xE8\xAE\xBE\xE5\xAE\x9A\xE5\x8E\x8B\xE5\x8A\x9B"), // 设定压力
        "Pres. prescrite",
        utf8("Inst\xC3\xA4llt tryck"),                            // Inställt tryck
        utf8("Inst\xC3\x83\xC2\xA4llt tryck"),                    // InstÃ¤llt tryck
        "S.C.Press",
        utf8("Bas\xC4\xB1nc\xC4\xB1 Ayarl"),                      // cut short as the device writes it
    };
    resmedSignalLabels[EPR] = QStringList{
        "EPR",
        utf8("\xE5\x91\xBC\xE6\xB0\x94\xE9\x87\x8A\xE5\x8E\x8B(EP"), // cut short as the device writes it
    };
    resmedSignalLabels[EPRLevel] = QStringList{
        "EPR Level",
        "EPR-Stufe",
        "EPR-niveau",
        utf8("EPR \xE6\xB0\xB4\xE5\xB9\xB3"),       // EPR 水平
        "Niveau EPR",
        utf8("EPR-niv\xC3\xA5"),                    // EPR-nivå
        utf8("EPR-niv\xC3\x83\xC2\xA5"),            // EPR-nivÃ¥
        "S.EPR.Level",
        utf8("EPR D\xC3\xBCzeyi"),                  // EPR Düzeyi
    };
    resmedSignalLabels[ch::PressureMax] = QStringList{
        "Max Pressure",
        "Max. Druck",
        "Max druk",
        utf8("\xE6\x9C\x80\xE5\xA4\xA7\xE5\x8E\x8B\xE5\x8A\x9B"), // 最大压力
        "Pression max.",
        "Max tryck",
        "S.AS.MaxPress",
        "S.A.MaxPress",
        utf8("Azami Bas\xC4\xB1n\xC3\xA7"),                       // Azami Basınç
    };
    resmedSignalLabels[ch::PressureMin] = QStringList{
        "Min Pressure",
        "Min. Druck",
        "Min druk",
        utf8("\xE6\x9C\x80\xE5\xB0\x8F\xE5\x8E\x8B\xE5\x8A\x9B"), // 最小压力
        "Pression min.",
        "Min tryck",
        "S.AS.MinPress",
        "S.A.MinPress",
        utf8("Min Bas\xC4\xB1n\xC3\xA7"),                         // Min Basınç
    };

    // Ventilator waveforms of the PLD files
    resmedSignalLabels[RMVENT_AlvMinVent] = QStringList{"AlvMinVent.2s"};
    resmedSignalLabels[RMVENT_SpontCyc] = QStringList{"CLRatio.2s"};
    resmedSignalLabels[RMVENT_SpontTrig] = QStringList{"TRRatio.2s"};
}

EDFSignalInfo *lookupSignal(EDFInfo *edf, ChannelID ch)
{
    if (edf == nullptr)
        return nullptr;
    const auto row = resmedSignalLabels.constFind(ch);
    if (row == resmedSignalLabels.constEnd())
        return nullptr;
    // The row's order decides, not the order of the signals in the file.
    for (const QString &label : *row) {
        if (EDFSignalInfo *signal = edf->FindSignal(label, 0))
            return signal;
    }
    return nullptr;
}

bool matchSignal(ChannelID ch, const QString &text)
{
    const auto row = resmedSignalLabels.constFind(ch);
    if (row == resmedSignalLabels.constEnd())
        return false;
    for (const QString &label : *row) {
        if (text.startsWith(label, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
