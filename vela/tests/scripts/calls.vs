// Calls, closures, default and rest arguments, sends and super.
define p(x) { stdout.Print(x); stdout.Display("\n"); }
define fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
p(fib(27));
define counter() { local n = 0; return function() { n = n + 1; return n; }; }
c = counter(); d = counter();
c(); c(); d();
p(c());
p(d());
// a native call inside a default argument keeps the caller's argument count
define f(a, b = toString(1, 5, 48), c = 3) { return c; }
p(f(1));
p(f(1, 2, 4));
define g(a, b = 2, c) { return \[a, b, c]; }
p(g(1));
p(g(1, 5, 6));
define r(a, rest..) { return rest; }
p(r(1));
p(r(1, 2, 3));
// two-level super chain
A = new Object;
define A.m() { stdout.Display("A"); }
B = new A;
define B.m() { super.m(); stdout.Display("B"); }
C = new B;
define C.m() { super.m(); stdout.Display("C"); }
(new B).m(); stdout.Display("\n");
(new C).m(); stdout.Display("\n");
// closures over a block inside a function
define mk() { local a = 1; { local b = 10; return function() { a = a + 1; b = b + 1; return a + b; }; } }
k = mk(); k();
p(k());
// Send and Apply
o = new Object;
define o.sum(a, b, c) { return a + b + c; }
p(o.Send(\sum, 1, \[2, 3]));
p(fib.Apply(nil, nil, \[10]));
p(f(1, 2));
define h(x) { return x; }
h();
h(1, 2);
"hello".Nope();
p(\{Object x: 1, y: 2}.y);
