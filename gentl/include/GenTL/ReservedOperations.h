/*
 * A ladder of macros that fills a class with placeholder virtual functions, each holding one place
 * in the virtual table. Every step above the first declares one function and then expands the step
 * below it, so a single line in the class body yields the whole run. The functions are ordinary
 * virtuals, not pure ones: a class that uses a step needs a definition for each function it
 * declares, and a derived class can leave them alone. Since the table follows the order of
 * declaration, the place of that line among the other virtual functions matters as much as its
 * number.
 */
#pragma once

// The reserved operations that keep the transport interfaces' binary
// layout: VQGENTL_RESERVED_n declares rev_func<n> down to rev_func1, in that
// order. A new operation takes the place of the first reserved one and the
// count shrinks by one.

#define VQGENTL_RESERVED_1 virtual bool rev_func1();
// The step before this one ends the chain, and there is no step for zero. When a new operation
// replaces VQGENTL_RESERVED_1, the macro line goes away altogether, and an operation added after
// that makes the table longer.
#define VQGENTL_RESERVED_2                                                                                             \
    virtual bool rev_func2();                                                                                          \
    VQGENTL_RESERVED_1
// Expands in three rounds: rev_func3 and VQGENTL_RESERVED_2, then rev_func2 and
// VQGENTL_RESERVED_1, then rev_func1. The last declaration brings its own semicolon, so the line
// in the class needs none.
#define VQGENTL_RESERVED_3                                                                                             \
    virtual bool rev_func3();                                                                                          \
    VQGENTL_RESERVED_2
// The numbers count down so that the remaining functions keep their places. Take an interface that
// ends in VQGENTL_RESERVED_4: a new operation followed by VQGENTL_RESERVED_3 gets the place of
// rev_func4, and rev_func3 to rev_func1 stay where they were. With the new operation after the
// macro instead, those three would each move up one place, and callers built earlier would reach
// the wrong function.
#define VQGENTL_RESERVED_4                                                                                             \
    virtual bool rev_func4();                                                                                          \
    VQGENTL_RESERVED_3
#define VQGENTL_RESERVED_5                                                                                             \
    virtual bool rev_func5();                                                                                          \
    VQGENTL_RESERVED_4
#define VQGENTL_RESERVED_6                                                                                             \
    virtual bool rev_func6();                                                                                          \
    VQGENTL_RESERVED_5
#define VQGENTL_RESERVED_7                                                                                             \
    virtual bool rev_func7();                                                                                          \
    VQGENTL_RESERVED_6
#define VQGENTL_RESERVED_8                                                                                             \
    virtual bool rev_func8();                                                                                          \
    VQGENTL_RESERVED_7
// Use a step once per class, since a second one would declare rev_func1 again. A base and a
// derived class that both use one share the names: with 3 in the base and 9 in the derived class,
// rev_func3 to rev_func1 override the base's functions, and only rev_func9 to rev_func4 add
// places.
#define VQGENTL_RESERVED_9                                                                                             \
    virtual bool rev_func9();                                                                                          \
    VQGENTL_RESERVED_8
#define VQGENTL_RESERVED_10                                                                                            \
    virtual bool rev_func10();                                                                                         \
    VQGENTL_RESERVED_9
#define VQGENTL_RESERVED_11                                                                                            \
    virtual bool rev_func11();                                                                                         \
    VQGENTL_RESERVED_10
#define VQGENTL_RESERVED_12                                                                                            \
    virtual bool rev_func12();                                                                                         \
    VQGENTL_RESERVED_11
// A new operation needs a name that the interface does not use yet. MSVC puts overloads of one
// virtual function next to each other in the table, so an overload would not land in the reserved
// place. One that matches a base class function overrides it and takes no new place at all.
#define VQGENTL_RESERVED_13                                                                                            \
    virtual bool rev_func13();                                                                                         \
    VQGENTL_RESERVED_12
#define VQGENTL_RESERVED_14                                                                                            \
    virtual bool rev_func14();                                                                                         \
    VQGENTL_RESERVED_13
#define VQGENTL_RESERVED_15                                                                                            \
    virtual bool rev_func15();                                                                                         \
    VQGENTL_RESERVED_14
#define VQGENTL_RESERVED_16                                                                                            \
    virtual bool rev_func16();                                                                                         \
    VQGENTL_RESERVED_15
#define VQGENTL_RESERVED_17                                                                                            \
    virtual bool rev_func17();                                                                                         \
    VQGENTL_RESERVED_16
// The backslash must be the last character on its line. Lines are joined before comments are
// removed, so a line comment inside a body would swallow the rest of the step, the lower steps
// included.
#define VQGENTL_RESERVED_18                                                                                            \
    virtual bool rev_func18();                                                                                         \
    VQGENTL_RESERVED_17
#define VQGENTL_RESERVED_19                                                                                            \
    virtual bool rev_func19();                                                                                         \
    VQGENTL_RESERVED_18
#define VQGENTL_RESERVED_20                                                                                            \
    virtual bool rev_func20();                                                                                         \
    VQGENTL_RESERVED_19
#define VQGENTL_RESERVED_21                                                                                            \
    virtual bool rev_func21();                                                                                         \
    VQGENTL_RESERVED_20
#define VQGENTL_RESERVED_22                                                                                            \
    virtual bool rev_func22();                                                                                         \
    VQGENTL_RESERVED_21
// Each step relies on all those below it. If one is removed or renamed, its name stays unexpanded
// in the class body, and every class that uses a higher step stops compiling.
#define VQGENTL_RESERVED_23                                                                                            \
    virtual bool rev_func23();                                                                                         \
    VQGENTL_RESERVED_22
#define VQGENTL_RESERVED_24                                                                                            \
    virtual bool rev_func24();                                                                                         \
    VQGENTL_RESERVED_23
#define VQGENTL_RESERVED_25                                                                                            \
    virtual bool rev_func25();                                                                                         \
    VQGENTL_RESERVED_24
#define VQGENTL_RESERVED_26                                                                                            \
    virtual bool rev_func26();                                                                                         \
    VQGENTL_RESERVED_25
#define VQGENTL_RESERVED_27                                                                                            \
    virtual bool rev_func27();                                                                                         \
    VQGENTL_RESERVED_26
#define VQGENTL_RESERVED_28                                                                                            \
    virtual bool rev_func28();                                                                                         \
    VQGENTL_RESERVED_27
#define VQGENTL_RESERVED_29                                                                                            \
    virtual bool rev_func29();                                                                                         \
    VQGENTL_RESERVED_28
// The highest step. A longer run needs a further step of the same form, with rev_func31 declared
// before this one is expanded; the steps below stay unchanged, and so do the classes that use
// them.
#define VQGENTL_RESERVED_30                                                                                            \
    virtual bool rev_func30();                                                                                         \
    VQGENTL_RESERVED_29
