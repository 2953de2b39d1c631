#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessaryn::test {

// "hello world" spoken by espeak-ng (voice en-us+m3 at 160 words a minute, the one the en-US
// model hears reliably), as 16 kHz mono signed 16-bit samples with 0.3 s of silence around
// it; sox converts without dither, so every run gets the same samples. Nothing (and the
// reason in *why) when either program is missing or fails.
std::optional<QByteArray> helloWorldSamples(QString *why = nullptr);

} // namespace tessaryn::test

namespace tessaryn::test {

// A damaged model for "<folder>": the installed en-US acoustic model with garbage in its
// "means" (pocketsphinx ends the process that loads it, with exit()), beside links to the
// installed language model and dictionary. False when the installed model is missing.
bool makeDamagedSpeechModel(const QString &folder);

} // namespace tessaryn::test
