# Speech dictation: the state machine against a scripted transcription service and a recorded
# microphone.
vusk_add_test(test_speech_dictation SOURCES test_speech_dictation.cpp SttServer.h RecordedInput.h
  LIBS vusk_shell Qt6::Network Qt6::Multimedia)

# The real capture path on a private PulseAudio (null sink "spk", its monitor remapped as "mic").
vusk_add_test(test_dictation_pulse SOURCES test_dictation_pulse.cpp SttServer.h
  LIBS vusk_shell Qt6::Network Qt6::Multimedia TIMEOUT 120)

# The composer with the real dictation over the real conversation model.
vusk_add_quick_test(tst_dictation_composer QML_DIR ${CMAKE_CURRENT_SOURCE_DIR}/qml/tst_dictation_composer.qml
  SOURCES DictationFixture.cpp SttServer.h RecordedInput.h
  LIBS vusk_shell vusk_shellplugin vusk_chat_script
  PLUGINS Vusk_StagePlugin Vusk_FeedPlugin Vusk_CockpitPlugin Vusk_ShellPlugin)
