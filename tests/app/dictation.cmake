# Speech dictation: the state machine against a scripted transcription service and a recorded
# microphone.
vusk_add_test(test_speech_dictation SOURCES test_speech_dictation.cpp SttServer.h RecordedInput.h
  LIBS vusk_shell Qt6::Network Qt6::Multimedia)
