#pragma once

#include <QString>

namespace schema {
class Channel;
}

// A channel's option texts as one line, by ascending value: "0=Off;1=On".
QString optionsText(const schema::Channel &chan);
