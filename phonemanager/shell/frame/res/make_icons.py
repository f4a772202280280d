# Draws the pictures of the frame: the icon strip of bitmap 172 (16-pixel
# pictures, magenta transparent) and the program and new-message icons.
# Run from this folder: python3 make_icons.py
import zlib, struct
MAG=(255,0,255)
def png(path,w,h,px):
    raw=b''.join(b'\x00'+b''.join(bytes(px[y][x]) for x in range(w)) for y in range(h))
    def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    open(path,'wb').write(b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b''))
N=35
W=16*N
img=[[MAG for _ in range(W)] for _ in range(16)]
def put(i,x,y,c):
    if 0<=x<16 and 0<=y<16: img[y][16*i+x]=c
def rect(i,x0,y0,x1,y1,c,fill=True):
    for y in range(y0,y1+1):
        for x in range(x0,x1+1):
            if fill or x in (x0,x1) or y in (y0,y1): put(i,x,y,c)
BLK=(0,0,0); GRN=(0,160,0); RED=(200,0,0); YEL=(230,200,0); BLU=(0,70,180); GRY=(128,128,128); WHT=(255,255,255); DGR=(64,64,64)
def battery(i,level,charging=False):
    rect(i,1,4,13,11,BLK,False); rect(i,14,6,14,9,BLK)
    for b in range(level):
        rect(i,3+b*2+ (b>0)*0,6,3+b*2,9,GRN if level>1 else RED)
    if charging:
        for (x,y) in [(8,2),(7,3),(6,4),(7,5),(8,6),(9,7),(8,8),(7,9),(8,10),(9,11),(8,12),(7,13)]: put(i,x,y,YEL)
battery(0,5,True); battery(1,3,True)
for k,lv in enumerate([5,4,3,2,1]): battery(2+k,lv)
for s in range(6):
    i=7+s
    for b in range(5):
        h=2+b*2; x=2+b*3
        rect(i,x,14-h,x+1,14,GRN if b<s else GRY)
rect(13,3,1,12,14,BLK,False); rect(13,5,6,10,11,YEL); put(13,11,1,MAG); put(13,12,2,MAG); put(13,12,1,MAG)
rect(14,4,0,11,15,DGR); rect(14,5,2,10,8,(150,200,255))
for r in range(3):
    for c in range(3): put(14,5+c*2,10+r*2,WHT)
rect(15,4,0,11,15,DGR); rect(15,5,2,10,8,(150,200,255))
for d in range(12): put(15,2+d,2+d,RED); put(15,13-d,2+d,RED); put(15,3+d,2+d,RED); put(15,12-d,2+d,RED)
# 16 address book
rect(16,3,1,13,14,BLU); rect(16,5,3,11,12,WHT); rect(16,2,3,3,4,BLK); rect(16,2,7,3,8,BLK); rect(16,2,11,3,12,BLK)
for y in (5,7,9): rect(16,6,y,10,y,GRY)
def envelope(i,arrow):
    rect(i,1,4,14,12,WHT); rect(i,1,4,14,12,BLK,False)
    for d in range(7): put(i,1+d,4+d//2*1+0,BLK); put(i,14-d,4+d//2,BLK)
    if arrow=='in':
        for y in range(0,5): put(i,8,y,GRN)
        put(i,7,3,GRN); put(i,9,3,GRN)
    else:
        for y in range(13,16): put(i,8,y,BLU)
        for y in range(0,4): put(i,8,y,BLU)
        put(i,7,1,BLU); put(i,9,1,BLU)
envelope(23,'in'); envelope(24,'out')
def handset(i,c):
    for (x,y) in [(3,3),(4,3),(3,4),(4,4),(3,5),(4,6),(5,7),(6,8),(7,9),(8,10),(9,11),(10,11),(11,12),(12,12),(11,11),(12,11),(5,8),(4,7)]: put(i,x,y,c)
    rect(i,2,2,4,4,c); rect(i,11,11,13,13,c)
handset(25,BLK); handset(26,RED)
handset(27,GRN); 
for d in range(4): put(27,10+d,2+d,GRN); put(27,13,2+d,GRN)
handset(28,BLU)
for d in range(4): put(28,10+d,5-d,BLU); put(28,13,2+d,BLU)
def card(i,c):
    rect(i,1,3,14,12,c); rect(i,1,3,14,12,BLK,False); rect(i,3,5,6,9,WHT)
    for y in (5,7,9): rect(i,8,y,12,y,WHT)
card(30,BLU); card(33,GRY)
rect(31,2,2,13,14,WHT); rect(31,2,2,13,14,BLK,False); rect(31,2,2,13,4,RED)
for r in range(3):
    for c in range(4): put(31,4+c*3,7+r*2,BLK)
rect(32,2,2,13,13,WHT); rect(32,2,2,13,13,BLK,False)
for (x,y) in [(4,8),(5,9),(6,10),(7,9),(8,8),(9,7),(10,6),(11,5)]: put(32,x,y,GRN); put(32,x,y-1,GRN)
rect(34,1,2,14,10,DGR); rect(34,2,3,13,9,(150,200,255)); rect(34,6,11,9,12,DGR); rect(34,4,13,11,13,DGR)
# 17 messages, 18 name, 19 model, 20 software version, 21 serial number,
# 22 signal unknown: the phone panel's pictures
envelope(17,'none')
rect(18,1,4,14,11,YEL); rect(18,1,4,14,11,BLK,False); rect(18,3,6,5,9,BLK)
for y in (6,8): rect(18,7,y,12,y,BLK)
rect(19,5,1,10,14,DGR); rect(19,6,2,9,6,(150,200,255))
for r in range(3):
    for c in range(2): put(19,6+c*3,8+r*2,WHT)
rect(20,3,3,12,12,GRY); rect(20,5,5,10,10,WHT); rect(20,7,7,8,8,BLK)
for (x,y) in [(7,1),(8,1),(7,14),(8,14),(1,7),(1,8),(14,7),(14,8)]: put(20,x,y,GRY)
for x in (2,3,5,8,9,11,13): rect(21,x,3,x,12,BLK)
for b in range(5): rect(22,2+b*3,13-b*2,3+b*3,13,GRY)
png('status.png',W,16,img)
# program icon 32x32: a phone on a blue disc
P=[[MAG]*32 for _ in range(32)]
for y in range(32):
    for x in range(32):
        if (x-15.5)**2+(y-15.5)**2<=15.5**2: P[y][x]=BLU
for y in range(6,27):
    for x in range(11,21): P[y][x]=DGR
for y in range(8,16):
    for x in range(12,20): P[y][x]=(150,200,255)
for r in range(3):
    for c in range(3): P[18+r*3][13+c*3]=WHT
def pnga(path,w,h,px):
    raw=b''.join(b'\x00'+b''.join(bytes(px[y][x])+(b'\x00' if px[y][x]==MAG else b'\xff') for x in range(w)) for y in range(h))
    def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    open(path,'wb').write(b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,6,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b''))
pnga('program.png',32,32,P)
E=[[MAG]*16 for _ in range(16)]
for y in range(4,13):
    for x in range(1,15): E[y][x]=WHT if 1<x<14 and 4<y<12 else BLK
for d in range(7): E[5+d//2][2+d]=BLK; E[5+d//2][13-d]=BLK
pnga('newmessage.png',16,16,E)
