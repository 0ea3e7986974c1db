#include "graphs/gSpacer.h"

gSpacer::gSpacer(int size)
    : Layer(0)
    , m_size(size)
{
}

gSpacer::~gSpacer() = default;
