// What the program needs of the machine it runs on: keys in, the screen model out, the
// bell, a blocking pause and today's date. The terminal backend and the scripted test
// backend both provide it.
#pragma once

#include <cstdint>

namespace darock {

class Screen;

struct Date {
    int year = 1980;  // four digits
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Keys are delivered as bytes 0 to 255, an extended key as a zero byte followed by its
    // PC code. read_key blocks until a byte is there; key_waiting never blocks and never
    // loses the byte it looked at.
    virtual uint8_t read_key() = 0;
    virtual bool key_waiting() = 0;

    // Show the model as it stands, cursor included. Called before every blocking wait.
    virtual void present(const Screen& screen) = 0;
    virtual void bell() = 0;
    virtual void delay(int ms) = 0;
    // A pause that a key ends early: true as soon as a key is waiting (it stays waiting),
    // false once `ms` have passed without one.
    virtual bool wait_key(int ms) {
        if (key_waiting()) return true;
        delay(ms);
        return key_waiting();
    }
    virtual Date today() = 0;
};

}  // namespace darock
