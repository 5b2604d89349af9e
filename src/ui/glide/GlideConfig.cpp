/*
 * Holds one process-wide configuration, built on the first call to global().
 */
#include "ui/glide/GlideConfig.h"

GlideConfig &GlideConfig::global()
{
    static GlideConfig config;
    return config;
}
