; ============================================================================
; Ledra - modele du script de saisie comptable (AutoIt v3)
;
; Ledra copie ce modele, puis ajoute a la fin un bloc d'appels par document :
;     EntreDate("15/02/2024")
;     EntreNumFact("FA12345")
;     EntreLib("ALPHA SARL")
;     EntreCompte("0520","ALPHA SARL")
;     EntreSomme("120,50")              (EntreSommeAvoir pour un avoir)
;     ContrepartCompteBrouillard(707910)
;
; Mode d'emploi pour l'operateur :
;   1. Sauvegarder la comptabilite, puis la restaurer sur le PC qui lance le script.
;   2. Ouvrir Saisie / Saisie standard, agrandir la fenetre, choisir le journal VT.
;   3. Placer le curseur dans le champ Date de la premiere ligne vide.
;   4. Lancer ce script (double-clic sur le fichier .au3) et ne plus toucher
;      au clavier ni a la souris jusqu'au message de fin.
;   Touche Echap : arret immediat du script a tout moment.
;
; A regler une fois pour toutes selon le poste (voir les constantes ci-dessous) :
;   - le titre (ou une partie du titre) de la fenetre de saisie ;
;   - l'ordre des zones de la ligne d'ecriture, parcourues avec Tabulation ;
;   - le prefixe des comptes clients.
; ============================================================================

Opt("WinTitleMatchMode", 2)   ; le titre peut n'etre qu'une partie du titre reel
Opt("SendKeyDelay", 20)       ; delai entre deux touches (ms)
Opt("SendKeyDownDelay", 10)   ; duree d'appui sur chaque touche (ms)

; --- Reglages du poste ------------------------------------------------------
Global Const $TITRE_FENETRE_SAISIE = "Saisie standard" ; fenetre du logiciel comptable
Global Const $PREFIXE_COMPTE_CLIENT = "411"            ; compte client = prefixe + code client
Global Const $ATTENTE_ZONE = 150                       ; pause apres chaque zone (ms)
Global Const $ATTENTE_LIGNE = 400                      ; pause apres chaque ligne validee (ms)
Global Const $ATTENTE_FENETRE = 30                     ; attente maximale de la fenetre (s)

; --- Etat de l'ecriture en cours ---------------------------------------------
Global $gDate = ""
Global $gNumero = ""
Global $gLibelle = ""
Global $gNbDocuments = 0

HotKeySet("{ESC}", "Arreter")
OnAutoItExitRegister("Fin")

If MsgBox(1 + 48, "Ledra - saisie comptable", _
        "La saisie va commencer dans la fenetre '" & $TITRE_FENETRE_SAISIE & "'." & @CRLF & @CRLF & _
        "Le curseur doit etre dans le champ Date d'une ligne vide du journal VT." & @CRLF & _
        "Ne touchez plus au clavier ni a la souris. Echap arrete la saisie.") <> 1 Then
    Exit
EndIf
FenetreSaisie()

; ----------------------------------------------------------------------------
; Fonctions appelees par les lignes generees par Ledra
; ----------------------------------------------------------------------------

; Date de l'ecriture, telle que la liste l'affiche (jj/mm/aaaa).
Func EntreDate($date)
    $gDate = $date
    $gNbDocuments += 1
    TaperZone($date)
EndFunc

; Numero de piece : numero de facture (FA...) ou d'avoir (AV...).
Func EntreNumFact($numero)
    $gNumero = $numero
    TaperZone($numero)
EndFunc

; Libelle de l'ecriture : la raison sociale du client.
Func EntreLib($libelle)
    $gLibelle = $libelle
    TaperZone($libelle)
EndFunc

; Compte client : prefixe + code client. Si le logiciel ouvre la fiche d'un
; compte inconnu, la raison sociale sert d'intitule du nouveau compte.
Func EntreCompte($codeClient, $nomClient)
    TaperZone($PREFIXE_COMPTE_CLIENT & $codeClient)
    If WinWaitActive("Creation", "", 1) Then
        Taper($nomClient)
        Send("{ENTER}")
        Sleep($ATTENTE_LIGNE)
        FenetreSaisie()
    EndIf
EndFunc

; Montant TTC d'une facture : au debit du compte client.
Func EntreSomme($montant)
    TaperZone($montant)    ; zone Debit
    Send("{ENTER}")        ; valide la ligne client
    Sleep($ATTENTE_LIGNE)
EndFunc

; Montant TTC d'un avoir : au credit du compte client.
Func EntreSommeAvoir($montant)
    ZoneSuivante()         ; laisse la zone Debit vide
    TaperZone($montant)    ; zone Credit
    Send("{ENTER}")        ; valide la ligne client
    Sleep($ATTENTE_LIGNE)
EndFunc

; Ligne de contrepartie sur le compte de ventes (707900, 707910, 707920) :
; meme date, meme piece, meme libelle ; le logiciel propose le solde de la
; piece, que la touche Entree accepte.
Func ContrepartCompteBrouillard($compteVentes)
    TaperZone($gDate)
    TaperZone($gNumero)
    TaperZone($gLibelle)
    TaperZone(String($compteVentes))
    Send("{ENTER}")        ; accepte le solde propose et valide la piece
    Sleep($ATTENTE_LIGNE)
EndFunc

; ----------------------------------------------------------------------------
; Outils
; ----------------------------------------------------------------------------

; Attend que la fenetre de saisie soit au premier plan ; arrete tout sinon,
; pour ne jamais taper dans une autre fenetre.
Func FenetreSaisie()
    If WinActive($TITRE_FENETRE_SAISIE) Then Return
    WinActivate($TITRE_FENETRE_SAISIE)
    If Not WinWaitActive($TITRE_FENETRE_SAISIE, "", $ATTENTE_FENETRE) Then
        MsgBox(16, "Ledra - saisie comptable", _
                "La fenetre '" & $TITRE_FENETRE_SAISIE & "' n'est pas au premier plan." & @CRLF & _
                "Saisie arretee apres " & $gNbDocuments & " document(s), piece " & $gNumero & ".")
        Exit 1
    EndIf
EndFunc

; Tape un texte tel quel (mode brut : + ^ ! # { } ne sont pas des raccourcis).
Func Taper($texte)
    FenetreSaisie()
    Send($texte, 1)
EndFunc

; Passe a la zone suivante de la ligne d'ecriture.
Func ZoneSuivante()
    FenetreSaisie()
    Send("{TAB}")
    Sleep($ATTENTE_ZONE)
EndFunc

Func TaperZone($texte)
    Taper($texte)
    ZoneSuivante()
EndFunc

Func Arreter()
    MsgBox(48, "Ledra - saisie comptable", _
            "Saisie interrompue (Echap) au document " & $gNbDocuments & ", piece " & $gNumero & ".")
    Exit 2
EndFunc

Func Fin()
    If @exitCode = 0 Then
        MsgBox(64, "Ledra - saisie comptable", "Saisie terminee : " & $gNbDocuments & " document(s).")
    EndIf
EndFunc

; ============================================================================
; Ecritures generees par Ledra
; ============================================================================
