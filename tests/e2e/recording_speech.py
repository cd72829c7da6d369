# A speech server for Orca that speaks nothing and writes each utterance, one a line, into
# spoken.txt beside this file, at once: Orca's own debug log is written in blocks, and a test
# reading it would wait for the block. Orca finds this module in its settings folder, named by
# "speechServerFactory" in its user-settings.conf.

import os

from orca import speechserver

_RECORD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spoken.txt")


def _record(text):
    line = " ".join(str(text).split())
    with open(_RECORD, "a", encoding="utf-8") as record:
        record.write(line + "\n")


class SpeechServer(speechserver.SpeechServer):
    _active = None

    @staticmethod
    def getFactoryName():
        return "Recording"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._active is None:
            SpeechServer._active = SpeechServer()
        return SpeechServer._active

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._active = None

    def getInfo(self):
        return ["Recording", "recording"]

    def getVoiceFamilies(self):
        return []

    def speakCharacter(self, character, acss=None):
        _record(character)

    def speakKeyEvent(self, event, acss=None):
        _record(event.getKeyName())

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            _record(text)

    def sayAll(self, utteranceIterator, progressCallback):
        for context, _acss in utteranceIterator:
            _record(context.utterance)
            progressCallback(context, speechserver.SayAllContext.COMPLETED)

    def shutdown(self):
        pass

    def reset(self, text=None, acss=None):
        pass
