# Speech dictation: the state machine against a scripted transcription service and a recorded
# microphone.
vusk_add_test(test_speech_dictation SOURCES test_speech_dictation.cpp SttServer.h RecordedInput.h
  LIBS vusk_shell Qt6::Network Qt6::Multimedia)

# The real capture path on a private PulseAudio (null sink "spk", its monitor remapped as "mic").
vusk_add_test(test_dictation_pulse SOURCES test_dictation_pulse.cpp SttServer.h
  LIBS vusk_shell Qt6::Network Qt6::Multimedia TIMEOUT 120)
