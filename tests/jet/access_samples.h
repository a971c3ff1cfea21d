// The Access-made samples of the shared fixtures folder (under mdb/) that
// the reader, the integrity check and mdbdump are each held to.
#pragma once

namespace accesssamples {

inline const char* const kSamples[] = {
    "adox_jet4.mdb",
    "compIndexTestV1997.mdb",
    "compIndexTestV2000.mdb",
    "delColTestV2000.mdb",
    "delTestV1997.mdb",
    "delTestV2000.mdb",
    "emptyJet4.mdb",
    "fixedNumericTestV2000.mdb",
    "fixedTextTestV2000.mdb",
    "indexCursorTestV2000.mdb",
    "indexTestV1997.mdb",
    "indexTestV2000.mdb",
    "jackcess-template-empty2000.mdb",
    "overflowTestV1997.mdb",
    "overflowTestV2000.mdb",
    "queryTestV2000.mdb",
    "test2V2000.mdb",
    "testIndexCodesV1997.mdb",
    "testIndexPropertiesV2000.mdb",
    "testV1997.mdb",
    "testV2000.mdb",
};

}  // namespace accesssamples
