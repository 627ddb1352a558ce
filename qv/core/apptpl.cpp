/*
 * Supplies the defaults for an application that keeps no chunks.
 */
#include "qv/core/apptpl.h"

QV_Apptpl::QV_Apptpl() : width(0), height(0) {}

int QV_Apptpl::usesChunks() { return 0; }

QV_value QV_Apptpl::saveChunk() { return QV_EMPTY; }

void QV_Apptpl::loadChunk(QV_value) {}
