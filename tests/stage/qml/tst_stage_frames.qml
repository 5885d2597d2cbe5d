import QtQuick
import QtTest
TestCase { name: "x" }
