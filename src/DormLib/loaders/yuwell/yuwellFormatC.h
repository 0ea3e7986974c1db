#pragma once

#include "DormLib/loaders/yuwell/yuwellFormatA.h"

// Device folders as in layout A, without the run log: each file a 60-byte header and 40-byte
// minute records that carry the mode and the bilevel pressures.
class YuwellFormatC : public YuwellFormatA
{
public:
    using YuwellFormatA::YuwellFormatA;

    bool detect() override;
    bool readSessionFile(Machine *machine, const QString &file) override;

protected:
    int serialOffset() const override { return 39; }
    const char *layout() const override { return "C"; }
    int headerSize() const override { return 60; }
    int recordSize() const override { return 40; }
    int closingByte() const override { return -1; }
    bool isHeader(const QByteArray &) const override { return true; }
};
