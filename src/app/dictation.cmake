# Speech dictation: microphone capture and the transcription service.
target_sources(vusk_shell PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DictationAudio.h ${CMAKE_CURRENT_LIST_DIR}/DictationAudio.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpeechDictation.h ${CMAKE_CURRENT_LIST_DIR}/SpeechDictation.cpp)
